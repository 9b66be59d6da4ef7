// The update run end to end inside the process: file, scan dialog, transfer against the
// simulated instrument, the outcome's box, the end of the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/weakref.h>

#include "GuiTest.h"
#include "app/Globals.h"
#include "search/SearchInstrument.h"
#include "serial/SerialPort.h"
#include "settings/dlgSettings.h"
#include "sim/Instrument.h"
#include "support/ScratchDir.h"
#include "transfer/Timing.h"
#include "ui/MyFrame.h"

namespace {

// Drives the main window through update runs against a simulated instrument on a virtual serial
// port, and checks the dialogs shown, the state left in the window and the bytes the instrument
// received. A typical test attaches an instrument, opens a window and starts the run by
// RunSequence or a button click, while wxTEST_DIALOG holds the expected dialogs in order. The
// window's search is replaced by a function that answers at once; one test puts the real search
// back. The port name, the connection, the timings and currentTransfer outlive a single test, so
// the fixture resets them.
const char* const successText = "Update process successful!\nprogram exit!";
const char* const stoppedText = "Update process not successful!\nprogram exit!";
const char* const confirmText =
    "CAUTION! Program update in progress!\nPress OK will stop the data transfer and\nleaves the "
    "powermeter invalid!\nReally stop it?";

std::string testPort;  // where the injected search "finds" the instrument
// Has the signature of the window's searchFunction. It reads testPort at the time of the call, so
// a test can change the name after the window is open, and it reports 9600 baud as the rate at
// which the instrument was found.
int FoundAtTestPort(PortConnection& result, std::string&) {
  result.port = testPort;
  result.baud = 9600;
  return 1;
}
// Returns 0 for no instrument and leaves the result untouched, so the run must stop after the scan
// dialog.
int NothingFound(PortConnection&, std::string&) {
  return 0;
}

// ProcessEvent runs the handler before it returns, so a dialog opened by the button has been shown
// and answered by the time Click comes back.
void Click(MyFrame* frame, int id) {
  wxCommandEvent click(wxEVT_BUTTON, id);
  frame->GetEventHandler()->ProcessEvent(click);
}

// Owns what one run needs. A test may end with the window already gone or with a transfer object
// left over, and TearDown copes with both.
class RunControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The short limits below let a silent instrument fail a test run in a fraction of the time.
    // They are set on top of fresh defaults, so nothing carries over from an earlier test.
    ResetTiming();
    Timing().replyTimeoutMs = 300;
    Timing().eraseTimeoutMs = 1500;
    Timing().startReplyMs = 300;
    Timing().pauseMs = 5;
    Timing().probeWindowMs = 3000;
    // The counter survives from test to test in the same process, so each test gets its own port
    // name: gui-sim-1, then gui-sim-2 and so on.
    static int serial = 0;
    testPort = "gui-sim-" + std::to_string(++serial);
    firmware = PatternBytes(1000);
    file = dir.Write("KTV60.BIN", firmware);
  }

  void TearDown() override {
    // The weak reference is null when the run has already closed the window; only a window that is
    // still there is destroyed here.
    if (window) window->Destroy();
    // Destroy() on a top-level window only queues the deletion. Pumping the event loop lets it
    // happen before the next test starts.
    Pump(3);
    // A stopped run leaves its transfer object behind, while a successful one has set the pointer
    // to null, for which delete does nothing.
    delete currentTransfer;
    currentTransfer = nullptr;
    UnregisterVirtualPort(testPort);
    portConnection = PortConnection();
    ResetTiming();
  }

  // An instrument on testPort and a window with the update file chosen.
  std::shared_ptr<sim::Instrument> Attach(sim::Config config = sim::Config()) {
    // The test keeps a shared pointer of its own, so the instrument can still be questioned after
    // the run has ended.
    instrument = std::make_shared<sim::Instrument>(config);
    sim::AttachPort(testPort, instrument);
    return instrument;
  }
  // Without a file the window starts in the state where a run must first look for one or ask for
  // it.
  MyFrame* Open(bool withFile = true) {
    frame = new MyFrame("vx3flash 0.644", wxPoint(0, 0), wxSize(300, 120));
    // The raw pointer is for calling into the window, the weak reference for noticing its end.
    // After Ended() has returned true, frame must not be used any more.
    window = frame;
    frame->searchFunction = FoundAtTestPort;
    if (withFile) frame->SetUpdateFile(wxString::FromUTF8(file));
    return frame;
  }
  // The window counts as ended when the weak reference has become null. The long default leaves
  // room for a complete transfer; tests that expect a prompt stop pass 2000.
  bool Ended(int timeoutMs = 15000) {
    return PumpUntil([this] { return !window; }, timeoutMs);
  }
  // The transfer starts after RunSequence has returned to the event loop or shortly before, so the
  // test waits for a running one before it interferes.
  bool TransferRuns() {
    return PumpUntil([] { return currentTransfer != nullptr && currentTransfer->IsRunning(); });
  }
  std::vector<uint8_t> Sent() const {
    std::vector<uint8_t> image = instrument->Image();
    // Cuts off what the instrument holds beyond the 1000 bytes of the file. A shorter image is
    // left as it is and so fails the comparison with firmware.
    if (image.size() > firmware.size()) image.resize(firmware.size());
    return image;
  }

  ScratchDir dir;
  std::vector<uint8_t> firmware;
  std::string file;
  std::shared_ptr<sim::Instrument> instrument;
  MyFrame* frame = nullptr;
  // Becomes null by itself when the window is deleted, which is what Ended() waits for.
  wxWeakRef<MyFrame> window;
};

}  // namespace

TEST_F(RunControl, SuccessfulUpdateShowsItsBoxOnceAndEnds) {
  // The real search over the candidates, with the instrument switched off until probed.
  sim::Config config;
  // The instrument does not start out waiting for commands, so the real search has to bring it to
  // that point first.
  config.waitingForCommands = false;
  Attach(config);
  EnvScope ports("VX3FLASH_PORTS", testPort.c_str());
  Open();
  frame->searchFunction = SearchInstrument;
  // Taken while the window exists, because the comparison further down runs after Ended(), when
  // frame no longer points to a live window.
  wxString portTextAfterSearch;
  wxTEST_DIALOG(
      {
        frame->RunSequence();
        portTextAfterSearch = frame->portText;
        EXPECT_EQ(frame->runState, RUN_TRANSFERRING);
        EXPECT_FALSE(frame->startButton->IsEnabled());
        EXPECT_FALSE(frame->preferencesButton->IsEnabled());
        EXPECT_FALSE(frame->selectFileButton->IsEnabled());
        EXPECT_TRUE(frame->exitButton->IsEnabled());
        EXPECT_TRUE(Ended());
      },
      ExpectScan(),
      // The box's own event loop comes back to the idle handler: still one box, one end.
      ExpectBox(successText, wxOK, wxID_OK, [this] {
        // The search found the instrument at 9600; by the time of the box the transfer has moved
        // the line to 115200. The two texts also write the line format differently, 8N1 after the
        // search and 1N8 here.
        EXPECT_EQ(frame->portText.utf8_string(), testPort + " 115200 1N8");
        EXPECT_EQ(frame->loadPercent, 100);
        EXPECT_TRUE(frame->remainTimeText.EndsWith(" total"));
        Pump(5);
      }));
  EXPECT_EQ(portTextAfterSearch.utf8_string(), testPort + " 9600 8N1");
  EXPECT_EQ(currentTransfer, nullptr);  // released when it finished
  // Compares what arrived in the instrument with the file byte by byte, so a lost or doubled block
  // would show even though the success box appeared.
  EXPECT_EQ(Sent(), firmware);
  EXPECT_TRUE(instrument->Started());
}

// Each row spoils one thing, the file, the port or one reply, and names the one box that must
// follow. The scan dialog is expected even for the missing file, since the file is not checked
// before the scan.
TEST_F(RunControl, EachFailureShowsItsBoxAndEnds) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table may not capture anything.
    void (*prepare)(sim::Config&, std::string& file, std::string& port);
    const char* text;
  };
  // Builds a rule that marks the reply to one command as silent, so the step waiting for that
  // reply cannot complete.
  auto rule = [](sim::Command command) {
    sim::ReplyRule r;
    r.command = command;
    r.silent = true;
    return r;
  };
  // Static, because a lambda without captures can still use static locals; automatic variables
  // would have to be captured and the lambdas would no longer convert to the function pointer in
  // Case.
  static sim::ReplyRule silentBaud, silentErase, silentStart, silentTest;
  silentBaud = rule(sim::Command::SetBaud);
  silentErase = rule(sim::Command::Erase);
  silentStart = rule(sim::Command::Start);
  silentTest = rule(sim::Command::TestChecksum);
  const Case cases[] = {
      {"file missing", [](sim::Config&, std::string& f, std::string&) { f += ".gone"; },
       "Couldn't find or access the given\nupdate file!\n"},
      {"port missing", [](sim::Config&, std::string&, std::string& p) { p += "-absent"; },
       "Couldn't open a serial port!\nPlease check, if there are some running\napplications, "
       "using the serial ports on\nyour system."},
      {"baud switch", [](sim::Config& c, std::string&, std::string&) { c.rules = {silentBaud}; },
       "Couldn't switch the baudrate!\nUsing a standard serial cable not longer\nas 2m or change "
       "the maximum baudrate in the\nsettings dialog!"},
      {"erase", [](sim::Config& c, std::string&, std::string&) { c.rules = {silentErase}; },
       stoppedText},
      {"start", [](sim::Config& c, std::string&, std::string&) { c.rules = {silentStart}; },
       "Program start after firmware update fails!\nPlease try again!\n"},
      {"checksum", [](sim::Config& c, std::string&, std::string&) { c.rules = {silentTest}; },
       "Checksum test after firmware update fails!\nPlease try again!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Config config;
    // Copies, so that a row which appends ".gone" or "-absent" does not spoil the rows after it.
    std::string updateFile = file;
    std::string port = testPort;
    c.prepare(config, updateFile, port);
    // Registered under the unchanged name. Only afterwards does testPort take the row's name, so
    // in the port row the search reports a name such as gui-sim-2-absent while the instrument sits
    // at gui-sim-2.
    Attach(config);
    const std::string attached = testPort;
    testPort = port;
    Open(false);
    frame->SetUpdateFile(wxString::FromUTF8(updateFile));
    wxTEST_DIALOG(
        {
          frame->RunSequence();
          EXPECT_TRUE(Ended());
        },
        ExpectScan(), ExpectBox(c.text, wxOK | wxICON_HAND, wxID_OK, [] { Pump(5); }));
    // The registered name must be back before the port is unregistered, and before the next row
    // derives its own name from testPort.
    testPort = attached;
    // Releases what the failed run left, so the next row starts without a transfer.
    delete currentTransfer;
    currentTransfer = nullptr;
    UnregisterVirtualPort(testPort);
  }
}

// Calls the box function directly, without a transfer. Codes 4 and 7 share one text, as do 5 and
// 6.
TEST_F(RunControl, ErrorBoxesInBothLanguages) {
  struct Case {
    int code;
    const char* english;
    const char* german;
    // The expected return value: true when the window is to close after this result.
    bool closes;
  };
  const Case cases[] = {
      {1, "Couldn't find or access the given\nupdate file!\n",
       "Kann die ausgewählte Update Datei\nnicht finden bzw. besitze keine\nZugriffsrechte!\n",
       true},
      {2, "Update file is invalid or damaged!\n", "Update Datei ist nicht gültig oder\nbeschädigt!",
       true},
      {3,
       "Couldn't open a serial port!\nPlease check, if there are some running\napplications, "
       "using the serial ports on\nyour system.",
       "Kann keinen seriellen Port öffnen!\nEventuell greifen noch andere Anwendungen\nauf die "
       "seriellen Schnittstellen zu.",
       true},
      {4, "A communication problem occurs!\nPlease switch OFF the instrument,\nand try it again!",
       "Ein Kommunikations Problem ist\naufgetreten!\nSchalten Sie bitte das Gerät aus,\nund "
       "versuchen Sie es noch einmal!",
       true},
      {7, "A communication problem occurs!\nPlease switch OFF the instrument,\nand try it again!",
       "Ein Kommunikations Problem ist\naufgetreten!\nSchalten Sie bitte das Gerät aus,\nund "
       "versuchen Sie es noch einmal!",
       true},
      {5,
       "Couldn't switch the baudrate!\nUsing a standard serial cable not longer\nas 2m or change "
       "the maximum baudrate in the\nsettings dialog!",
       "Die Baudrate konnte nicht umgeschaltet werden!\nVerwenden Sie ein serielles Standard "
       "Kabel nicht\nlänger als 2m oder schalten Sie die maximale\nÜbertragungsrate im Settings "
       "Dialog auf einen\nniedrigeren Wert!",
       true},
      {6,
       "Couldn't switch the baudrate!\nUsing a standard serial cable not longer\nas 2m or change "
       "the maximum baudrate in the\nsettings dialog!",
       "Die Baudrate konnte nicht umgeschaltet werden!\nVerwenden Sie ein serielles Standard "
       "Kabel nicht\nlänger als 2m oder schalten Sie die maximale\nÜbertragungsrate im Settings "
       "Dialog auf einen\nniedrigeren Wert!",
       true},
      {8, stoppedText, "Die Übertragung wurde nicht abgeschlossen!\nProgramm beendet!", true},
      {9, "Program start after firmware update fails!\nPlease try again!\n",
       "Ungültige Firmware oder Übertragung fehlerhaft!\nProbieren Sie es nochmal oder nehmen "
       "Sie Kontakt\nzu Ihrem Händler auf.",
       true},
      {11, "Checksum test after firmware update fails!\nPlease try again!\n",
       "Die Prüfsumme der übertragenen Firmware ist fehlerhaft!\nBitte versuchen Sie es noch "
       "einmal!\n",
       true},
      {10, nullptr, nullptr, false},  // no box: the transfer starts again
      {12, nullptr, nullptr, true},   // no box: the window closes
      {0, nullptr, nullptr, true},
  };
  // One window serves both languages, so the texts have to follow the language in force at the
  // call, not the one at the window's creation.
  Open();
  for (int language : {1, 2}) {
    LanguageScope scope(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      // Starts as the opposite of the expected value, so the check fails unless the call really
      // assigns its result.
      bool closes = !c.closes;
      if (c.english != nullptr) {
        // The table holds positive codes and the function takes them negated, so row 8 is passed
        // as -8.
        wxTEST_DIALOG(closes = frame->ShowTransferError(-c.code),
                      ExpectBox(language == 1 ? c.english : c.german, wxOK | wxICON_HAND));
      } else {
        closes = frame->ShowTransferError(-c.code);  // any box fails in the fallback hook
      }
      EXPECT_EQ(closes, c.closes);
    }
  }
}

TEST_F(RunControl, ResultTenStartsTheTransferAgain) {
  Attach();
  Open();
  // No search runs in this test, so the connection it would have stored is filled in by hand, and
  // so is the run state below.
  portConnection.port = testPort;
  portConnection.baud = 9600;
  frame->runState = RUN_TRANSFERRING;
  // No scan dialog this time: the same file, port and settings at once.
  wxTEST_DIALOG(
      {
        frame->HandleTransferOutcome(-10);
        EXPECT_EQ(frame->runState, RUN_TRANSFERRING);
        EXPECT_NE(currentTransfer, nullptr);
        EXPECT_TRUE(Ended());
      },
      ExpectBox(successText, wxOK));
  // The second attempt must deliver the whole file, not only reach the success box.
  EXPECT_EQ(Sent(), firmware);
}

TEST_F(RunControl, ExitButtonAnsweredNoLetsTheTransferGoOn) {
  sim::Config config;
  config.eraseTimeMs = 300;  // keeps the transfer running while the question is asked
  // The erase takes 300 ms, well below the erase timeout of 1500 ms set in SetUp, so the delay
  // holds the transfer without making it fail.
  Attach(config);
  Open();
  wxTEST_DIALOG(
      {
        frame->RunSequence();
        ASSERT_TRUE(TransferRuns());
        Click(frame, ID_EXIT);
        EXPECT_TRUE(window);
        EXPECT_TRUE(Ended());
      },
      ExpectScan(), ExpectBox(confirmText, wxYES_NO | wxNO_DEFAULT | wxICON_HAND, wxID_NO),
      ExpectBox(successText, wxOK));
  EXPECT_EQ(Sent(), firmware);
}

// Answering yes must end the window within two seconds. The stop box pumps events while it is
// open, so a second box from the idle handler would appear there and fail the test.
TEST_F(RunControl, ExitButtonAnsweredYesStopsAndShowsTheStopOnce) {
  sim::Config config;
  config.eraseTimeMs = 300;
  Attach(config);
  Open();
  wxTEST_DIALOG(
      {
        frame->RunSequence();
        ASSERT_TRUE(TransferRuns());
        Click(frame, ID_EXIT);
        EXPECT_TRUE(Ended(2000));
      },
      ExpectScan(), ExpectBox(confirmText, wxYES_NO | wxNO_DEFAULT | wxICON_HAND, wxID_YES),
      ExpectBox(stoppedText, wxOK | wxICON_HAND, wxID_OK, [] { Pump(5); }));
  // Unlike after a success, the object is still there. ASSERT ends the test here on null, before
  // the next line would dereference it.
  ASSERT_NE(currentTransfer, nullptr);
  EXPECT_TRUE(currentTransfer->IsFinished());
  EXPECT_FALSE(instrument->Started());
}

TEST_F(RunControl, ExitQuestionInGerman) {
  // Declared before the window is opened and kept to the end of the test, so the question and the
  // final box both come in German.
  LanguageScope german(2);
  sim::Config config;
  config.eraseTimeMs = 300;
  Attach(config);
  Open();
  wxTEST_DIALOG(
      {
        frame->RunSequence();
        ASSERT_TRUE(TransferRuns());
        Click(frame, ID_EXIT);
        EXPECT_TRUE(Ended());
      },
      ExpectScan(),
      ExpectBox("ACHTUNG! Update Vorgang läuft noch!\nMit JA wird der Vorgang abgebrochen\nund "
                "MUSS wiederholt werden, um ein\neinwandfreies Funktionieren des "
                "Geräts\nzu gewährleisten!\nWirklich abbrechen?",
                wxYES_NO | wxNO_DEFAULT | wxICON_HAND, wxID_NO),
      ExpectBox("Update Übertragung erfolgreich!\nProgramm beendet!", wxOK));
}

// Closing the frame directly takes a different way from the exit button: no question is asked and
// no stop box follows, so the scan is the only dialog expected.
TEST_F(RunControl, CloseBoxDuringTransferEndsWithoutABox) {
  sim::Config config;
  config.eraseTimeMs = 300;
  Attach(config);
  Open();
  wxTEST_DIALOG(
      {
        frame->RunSequence();
        ASSERT_TRUE(TransferRuns());
        frame->Close();
        EXPECT_TRUE(Ended(2000));
      },
      ExpectScan());
  // MyApp::OnExit's part: the worker is stopped and waited for.
  ASSERT_NE(currentTransfer, nullptr);
  // Deleted before the instrument is examined, so the check does not race with a worker that is
  // still sending. The null assignment keeps TearDown from deleting it again.
  delete currentTransfer;
  currentTransfer = nullptr;
  EXPECT_FALSE(instrument->Started());
}

TEST_F(RunControl, ExitWithoutTransferEndsAtOnce) {
  Open();
  Click(frame, ID_EXIT);  // no question and no box
  EXPECT_TRUE(Ended(2000));
}

TEST_F(RunControl, CancelledScanLeavesTheStateAndStartAsksAgain) {
  for (int language : {1, 2}) {
    LanguageScope scope(language);
    Open();
    frame->searchFunction = NothingFound;
    wxTEST_DIALOG(frame->RunSequence(), ExpectScan());
    EXPECT_EQ(frame->stateText.utf8_string(),
              language == 1 ? "autoscan fails" : "Verbindung fehlgeschlagen");
    // The run falls back to the state with a chosen file and the buttons work again, so a click on
    // start leads straight to another scan dialog.
    EXPECT_EQ(frame->runState, RUN_FILE_CHOSEN);
    EXPECT_TRUE(frame->startButton->IsEnabled());
    EXPECT_TRUE(frame->preferencesButton->IsEnabled());
    EXPECT_TRUE(frame->selectFileButton->IsEnabled());
    wxTEST_DIALOG(Click(frame, ID_START), ExpectScan());
    EXPECT_EQ(currentTransfer, nullptr);
    // The window survives a cancelled scan. It has to go before the next language's Open()
    // overwrites both the pointer and the weak reference.
    frame->Destroy();
    Pump(2);
  }
}

TEST_F(RunControl, FileFoundInTheWorkingDirectoryGoesToTheScan) {
  ScratchDir here;
  here.Write("FOUND.BIN", {1, 2, 3});
  const wxString saved = wxGetCwd();
  wxSetWorkingDirectory(here.Path());
  Open(false);
  frame->searchFunction = NothingFound;
  wxTEST_DIALOG(frame->RunSequence(), ExpectScan());
  // Restored before the scratch directory goes out of scope, so the process does not stay inside
  // it.
  wxSetWorkingDirectory(saved);
  EXPECT_EQ(frame->fileNameButton->GetLabel(), "FOUND.BIN");
  // The window keeps the full path, while the button shows only the file name.
  EXPECT_EQ(frame->updateFile, Here("FOUND.BIN"));
  EXPECT_EQ(frame->runState, RUN_NO_FILE);  // a later start repeats the file search
}

TEST_F(RunControl, NoFileAndDialogCancelledAsksForAFile) {
  // An empty working directory makes the automatic search find nothing, so the file dialog is the
  // next step.
  ScratchDir empty;
  const wxString saved = wxGetCwd();
  wxSetWorkingDirectory(empty.Path());
  Open(false);
  wxTEST_DIALOG(frame->RunSequence(), ExpectFile("", wxID_CANCEL));
  wxSetWorkingDirectory(saved);
  EXPECT_EQ(frame->stateText, "select an update file");
  EXPECT_EQ(frame->runState, RUN_NO_FILE);
  EXPECT_TRUE(frame->startButton->IsEnabled());
}

TEST_F(RunControl, FilePickedInTheDialogGoesToTheScan) {
  ScratchDir empty;
  const wxString saved = wxGetCwd();
  wxSetWorkingDirectory(empty.Path());
  Open(false);
  frame->searchFunction = NothingFound;
  wxTEST_DIALOG(frame->RunSequence(), ExpectFile(file), ExpectScan());
  wxSetWorkingDirectory(saved);
  // A file picked by the user counts as chosen, in contrast to one found automatically, which
  // leaves the state at RUN_NO_FILE.
  EXPECT_EQ(frame->runState, RUN_FILE_CHOSEN);
  EXPECT_EQ(frame->fileNameButton->GetLabel(), "KTV60.BIN");
}

namespace {

// Stands in for the user in the settings dialog: sets 57600 as the highest rate and confirms. The
// rate differs from the default 115200, so a test can tell that it was taken over.
class ExpectSettingsOk : public wxExpectModalBase<dlgSettings, ExpectSettingsOk> {
 protected:
  int OnInvoked(dlgSettings* dialog) const override {
    dialog->SetMaxBaudRate(57600);
    return wxID_OK;
  }
};

}  // namespace

TEST_F(RunControl, SettingsConfirmedWithoutAFileSettleTheFileFirst) {
  ScratchDir empty;
  const wxString saved = wxGetCwd();
  wxSetWorkingDirectory(empty.Path());
  EnvScope ports("VX3FLASH_PORTS", "gui-no-port");
  Open(false);
  // Not the scan dialog and a transfer of no file: the file dialog comes first.
  wxTEST_DIALOG(Click(frame, ID_PREFERENCES), ExpectSettingsOk(), ExpectFile("", wxID_CANCEL));
  wxSetWorkingDirectory(saved);
  EXPECT_EQ(frame->runState, RUN_NO_FILE);
  // The rate stays in force although the file dialog was cancelled; only the search and the
  // transfer are left out.
  EXPECT_EQ(frame->maxBaudRate, 57600);
  EXPECT_EQ(frame->portName, "");
  EXPECT_EQ(currentTransfer, nullptr);
}

// Confirming the settings starts the whole run, from the scan to the closing window, without a
// click on start.
TEST_F(RunControl, SettingsConfirmedWithAFileSearchAgainAtTheGivenRate) {
  Attach();
  EnvScope ports("VX3FLASH_PORTS", testPort.c_str());
  Open();
  wxTEST_DIALOG(
      {
        Click(frame, ID_PREFERENCES);
        EXPECT_EQ(frame->portName.utf8_string(), testPort);
        EXPECT_EQ(frame->maxBaudRate, 57600);
        EXPECT_TRUE(Ended());
      },
      ExpectSettingsOk(), ExpectScan(), ExpectBox(successText, wxOK, wxID_OK, [this] {
        EXPECT_EQ(frame->portText.utf8_string(), testPort + " 57600 1N8");
      }));
  // The instrument itself ended at the chosen limit, so the limit governed the rate switch and not
  // just the text in the window.
  EXPECT_EQ(instrument->BaudRate(), 57600);
}

TEST_F(RunControl, SettingsCancelledChangeNothing) {
  EnvScope ports("VX3FLASH_PORTS", "gui-no-port");
  Open();
  wxTEST_DIALOG(Click(frame, ID_PREFERENCES), wxExpectDismissableModal<dlgSettings>(wxID_CANCEL));
  EXPECT_EQ(frame->runState, RUN_FILE_CHOSEN);
  EXPECT_EQ(frame->maxBaudRate, 115200);
}

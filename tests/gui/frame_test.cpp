// The main window: layout, tooltips, button states, status routing, file labels.
#include <gtest/gtest.h>

#include <wx/tooltip.h>

#include "GuiTest.h"
#include "app/Globals.h"
#include "support/ScratchDir.h"
#include "ui/MyFrame.h"
#include "ui/StatusEvents.h"

// Windows matches file patterns without regard to letter case, GTK with.
#ifdef _WIN32
const char* const kBinPatterns = "*.BIN";
#else
// The semicolon separates alternatives, so three common spellings are listed. FileDialogTexts
// appends this string to the description to form the full filter it expects.
const char* const kBinPatterns = "*.BIN;*.bin;*.Bin";
#endif

namespace {

// Builds a main window for one test and removes it at the end of the scope. The window is created
// under the globals of that moment, so a test sets language or commandLineFile before declaring a
// Frame.
struct Frame {
  MyFrame* frame;
  explicit Frame(const char* title = "vx3flash 0.644")
      : frame(new MyFrame(title, wxPoint(0, 0), wxSize(300, 120))) {}
  ~Frame() {
    frame->Destroy();
    // Destroying a top-level window only schedules its deletion; pending work must be processed
    // before it is really gone. Without this, the old window would live on into the next test.
    Pump(2);
  }
  // Lets tests write f->member and reach the window directly.
  MyFrame* operator->() const { return frame; }
};

// A window without a tooltip gives an empty string, so a missing tip fails the comparison instead
// of crashing on a null pointer.
std::string Tip(wxWindow* window) {
  return window->GetToolTip() == nullptr ? "" : window->GetToolTip()->GetTip().utf8_string();
}

// The event is handled before this returns, so its effect can be checked on the next line. Texts
// sent through StatusEvents are queued instead and need a Pump.
void PostStatus(MyFrame* frame, const char* text) {
  wxCommandEvent event(wxEVT_MENU, ID_STATUS);
  event.SetString(wxString::FromUTF8(text));
  frame->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

TEST(MainWindow, LayoutIsPanelOverTheButtonRow) {
  Frame f;
  const wxSize min = f->GetMinSize();
  const wxSize client = f->GetClientSize();
  // 280 x 70 panel over 30 pixel buttons; the row is 30 + 30 + 30 + 150 + 30 wide at least.
  EXPECT_GE(client.GetWidth(), 280);
  // Panel and buttons together need 70 + 30 = 100 pixels. In width the button row asks for only
  // 270, so the panel's 280 is the lower bound.
  EXPECT_GE(client.GetHeight(), 100);
  EXPECT_EQ(f->display->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(f->display->GetSize().GetHeight(), 70);
  EXPECT_EQ(f->display->GetSize().GetWidth(), client.GetWidth());
  // The row must begin directly below the 70 pixel panel, without a gap.
  const int rowY = f->exitButton->GetPosition().y;
  EXPECT_EQ(rowY, 70);
  EXPECT_EQ(f->exitButton->GetSize(), wxSize(30, 30));
  // Order left to right: exit, preferences, start, file name, file selection.
  EXPECT_EQ(f->exitButton->GetPosition().x, 0);
  EXPECT_LT(f->exitButton->GetPosition().x, f->preferencesButton->GetPosition().x);
  EXPECT_LT(f->preferencesButton->GetPosition().x, f->startButton->GetPosition().x);
  EXPECT_LT(f->startButton->GetPosition().x, f->fileNameButton->GetPosition().x);
  EXPECT_LT(f->fileNameButton->GetPosition().x, f->selectFileButton->GetPosition().x);
  // GetRight gives the last pixel inside the button, so one is added to get the edge that must
  // meet the window's.
  EXPECT_EQ(f->selectFileButton->GetRect().GetRight() + 1, client.GetWidth());
  EXPECT_GE(f->fileNameButton->GetSize().GetWidth(), 150);
  EXPECT_EQ(f->GetPosition(), wxPoint(0, 0));
  EXPECT_GT(min.GetWidth(), 0);
  EXPECT_EQ(f->GetSize(), min) << "opens just large enough";

  // Enlarged, the panel takes the height and the file-name button the width.
  f->SetSize(f->GetSize() + wxSize(100, 50));
  // Lays the window out at once, as no main loop is there to deliver the size event.
  f->Layout();
  // The panel takes all 50 extra pixels, 70 + 50, while the buttons keep their 30.
  EXPECT_EQ(f->display->GetSize().GetHeight(), 120);
  EXPECT_EQ(f->exitButton->GetSize(), wxSize(30, 30));
  EXPECT_EQ(f->selectFileButton->GetSize().GetWidth(), 30);
  // The client size was read before the enlargement, hence the added 100. The four square buttons
  // take 120, so a client width of 280 would leave 280 + 100 - 120 = 260 for the file name.
  EXPECT_EQ(f->fileNameButton->GetSize().GetWidth(), client.GetWidth() + 100 - 4 * 30);
}

// The state without a file depends on commandLineFile being empty, which is why the test that
// fills it clears it again.
TEST(MainWindow, TitleIdsAndInitialValues) {
  Frame f;
  EXPECT_EQ(f->GetTitle(), "vx3flash 0.644");
  EXPECT_EQ(f->exitButton->GetId(), ID_EXIT);
  EXPECT_EQ(f->preferencesButton->GetId(), ID_PREFERENCES);
  EXPECT_EQ(f->startButton->GetId(), ID_START);
  EXPECT_EQ(f->fileNameButton->GetId(), ID_FILE_NAME);
  EXPECT_EQ(f->selectFileButton->GetId(), ID_SELECT_FILE);
  EXPECT_EQ(f->portText, "------");
  EXPECT_EQ(f->stateText, "");
  EXPECT_EQ(f->remainTimeText, "");
  EXPECT_EQ(f->loadPercent, 0);
  EXPECT_EQ(f->maxBaudRate, 115200);
  EXPECT_EQ(f->portName, "");
  EXPECT_EQ(f->runState, RUN_NO_FILE);
  EXPECT_TRUE(f->GetIcon().IsOk());
}

TEST(MainWindow, TextsInBothLanguages) {
  struct Case {
    int language;
    const char* label;
    const char* exitTip;
    const char* preferencesTip;
    const char* startTip;
    const char* fileTip;
    const char* selectTip;
  };
  const Case cases[] = {
      {1, "choose a file -->", "Exit Program", "Preferences", "Starts the updating process",
       "shows the selected update file", "Selecting an update mot file"},
      {2, "Dateiauswahl -->", "Beende Programm", "Einstellungen",
       "Startet die Programm Übertragung", "Anzeige der ausgewählen Update Datei",
       "Auswahl der Update Datei"},
  };
  for (const Case& c : cases) {
    // Declared before the frame, so the window is built under this language and is gone before the
    // old one returns.
    LanguageScope language(c.language);
    Frame f;
    EXPECT_EQ(f->fileNameButton->GetLabel().utf8_string(), c.label);
    EXPECT_EQ(Tip(f->exitButton), c.exitTip);
    EXPECT_EQ(Tip(f->preferencesButton), c.preferencesTip);
    EXPECT_EQ(Tip(f->startButton), c.startTip);
    EXPECT_EQ(Tip(f->fileNameButton), c.fileTip);
    EXPECT_EQ(Tip(f->selectFileButton), c.selectTip);
  }
}

TEST(MainWindow, PicturesHaveTheirSizes) {
  Frame f;
  EXPECT_EQ(f->exitPicture.GetSize(), wxSize(27, 25));
  EXPECT_EQ(f->preferencesPicture.GetSize(), wxSize(24, 24));
  EXPECT_EQ(f->startPicture.GetSize(), wxSize(22, 22));
  EXPECT_EQ(f->selectFilePicture.GetSize(), wxSize(24, 24));
  // Transparency may be held as a mask or as an alpha channel, depending on platform and picture
  // format; either will do.
  EXPECT_TRUE(f->exitPicture.GetMask() != nullptr || f->exitPicture.HasAlpha());
  EXPECT_TRUE(f->startPicture.GetMask() != nullptr || f->startPicture.HasAlpha());
  EXPECT_EQ(f->GetIcon().GetWidth(), 32);
}

TEST(MainWindow, ButtonStatesFollowRunState) {
  struct Case {
    int runState;
    bool preferences, start, selectFile;
  };
  // Start from everything disabled but preferences and file selection, to see what each
  // state enables and what it leaves alone.
  const Case cases[] = {
      {RUN_NO_FILE, true, true, true},
      {RUN_FILE_CHOSEN, true, true, true},
      {RUN_CONNECTED, true, true, true},
      {RUN_TRANSFERRING, false, false, false},
      {7, true, false, true},
  };
  for (const Case& c : cases) {
    Frame f;
    // Start is switched off by hand, so finding it enabled later proves that UpdateButtons did it.
    // The value 7, which is no named state in this table, must leave it off.
    f->startButton->Disable();
    f->runState = c.runState;
    f->UpdateButtons();
    EXPECT_EQ(f->preferencesButton->IsEnabled(), c.preferences) << c.runState;
    EXPECT_EQ(f->startButton->IsEnabled(), c.start) << c.runState;
    EXPECT_EQ(f->selectFileButton->IsEnabled(), c.selectFile) << c.runState;
    // Exit and the file-name button stay usable in every state, even during a transfer.
    EXPECT_TRUE(f->exitButton->IsEnabled());
    EXPECT_TRUE(f->fileNameButton->IsEnabled());
  }
}

// Going from transferring back to connected enables Start again but neither preferences nor file
// selection. UpdateButtons switches those two off and does not switch them on again.
TEST(MainWindow, TransferringDisablesForGood) {
  Frame f;
  f->runState = RUN_TRANSFERRING;
  f->UpdateButtons();
  f->runState = RUN_CONNECTED;
  f->UpdateButtons();
  EXPECT_TRUE(f->startButton->IsEnabled());
  EXPECT_FALSE(f->preferencesButton->IsEnabled());
  EXPECT_FALSE(f->selectFileButton->IsEnabled());
}

// The first character picks the field and is removed: 0 sets the port, 2 the remaining time, and
// other characters the state. So "200:01:05" becomes the time 00:01:05, and "xany other" becomes
// the state "any other". A lone "0" is still a message and empties the port text, whereas an empty
// message changes nothing.
TEST(MainWindow, StatusTextsAreRoutedByTheirFirstCharacter) {
  struct Case {
    const char* text;
    const char* port;
    const char* remain;
    const char* state;
  };
  const Case cases[] = {
      {"0com3 115200 1N8", "com3 115200 1N8", "", ""},
      {"200:01:05", "------", "00:01:05", ""},
      {"3Erase flash memory", "------", "", "Erase flash memory"},
      {"3Lösche VX3 Firmware", "------", "", "Lösche VX3 Firmware"},
      {"xany other", "------", "", "any other"},
      {"1one", "------", "", "one"},
      {"0", "", "", ""},
      {"", "------", "", ""},  // no routing character: nothing changes
  };
  for (const Case& c : cases) {
    // A new window for each case, so the fields a message does not address must still hold their
    // initial values.
    Frame f;
    PostStatus(f.frame, c.text);
    EXPECT_EQ(f->portText.utf8_string(), c.port) << c.text;
    EXPECT_EQ(f->remainTimeText.utf8_string(), c.remain) << c.text;
    EXPECT_EQ(f->stateText.utf8_string(), c.state) << c.text;
  }
}

// Both messages starting with 3 write the same field, so "second" remaining there shows that they
// arrived in the order posted.
TEST(MainWindow, StatusTextsThroughTheSinkArriveInOrder) {
  Frame f;
  StatusEvents().PostStatusText("3first");
  StatusEvents().PostStatusText("3second");
  StatusEvents().PostStatusText("0sim 115200 1N8");
  EXPECT_EQ(f->stateText, "");  // queued, not yet delivered
  // The posted texts reach the window only here, when pending events are processed.
  Pump(2);
  EXPECT_EQ(f->stateText, "second");
  EXPECT_EQ(f->portText, "sim 115200 1N8");
}

TEST(MainWindow, SinkPostsNothingOnceTheWindowIsGone) {
  { Frame f; }
  StatusEvents().PostStatusText("3after");  // must not reach a deleted window
  Pump(2);
  // Getting this far without a crash is the actual check.
  SUCCEED();
}

// The label is whatever follows the last path separator of the platform, so "dir/" gives an empty
// label on GTK. The full path is kept in updateFile.
TEST(MainWindow, SetUpdateFileLabelsTheButton) {
  struct Case {
    const char* path;
    const char* label;
  };
  const Case cases[] = {
      {"plain.bin", "plain.bin"},
#ifdef _WIN32
      {"C:\\fw\\KTV60.BIN", "KTV60.BIN"}, {".\\x.BIN", "x.BIN"}, {"dir\\", ""},
      {"/opt/a.BIN", "/opt/a.BIN"},  // a slash is no separator here
#else
      {"/opt/firmware/KTV60.BIN", "KTV60.BIN"},
      {"./x.BIN", "x.BIN"},
      {"dir/", ""},
      {"C:\\fw\\a.BIN", "C:\\fw\\a.BIN"},  // a backslash is no separator here
#endif
  };
  for (const Case& c : cases) {
    Frame f;
    f->SetUpdateFile(c.path);
    EXPECT_EQ(f->fileNameButton->GetLabel().utf8_string(), c.label) << c.path;
    EXPECT_EQ(f->updateFile.utf8_string(), c.path);
    EXPECT_EQ(f->runState, RUN_FILE_CHOSEN);
  }
}

TEST(MainWindow, SetUpdateFileKeepsLaterStatesAndIgnoresEmpty) {
  Frame f;
  // An empty path must be ignored completely: neither the state nor the prompt on the button may
  // change.
  f->SetUpdateFile("");
  EXPECT_EQ(f->runState, RUN_NO_FILE);
  EXPECT_EQ(f->fileNameButton->GetLabel(), "choose a file -->");
  f->SetUpdateFile(Here("first.BIN"));
  f->SetUpdateFile(Here("second.BIN"));
  EXPECT_EQ(f->runState, RUN_FILE_CHOSEN);
  EXPECT_EQ(f->fileNameButton->GetLabel(), "second.BIN");
  // A file chosen in a later state must not set the window back to RUN_FILE_CHOSEN. Only the move
  // out of RUN_NO_FILE is wanted.
  f->runState = RUN_CONNECTED;
  f->SetUpdateFile(Here("third.BIN"));
  EXPECT_EQ(f->runState, RUN_CONNECTED);
}

TEST(MainWindow, CommandLineFileIsTakenAtConstruction) {
  commandLineFile = Here("KTV.BIN");
  Frame f;
  // Cleared at once so that windows of later tests start without a file. The checks below also
  // show that the window holds its own copy of the path.
  commandLineFile.clear();
  EXPECT_EQ(f->updateFile, Here("KTV.BIN"));
  EXPECT_EQ(f->fileNameButton->GetLabel(), "KTV.BIN");
  EXPECT_EQ(f->runState, RUN_FILE_CHOSEN);
}

TEST(MainWindow, SelectFileButtonTakesTheDialogsChoice) {
  ScratchDir dir;
  // The files are really written, because ExpectFile enters the path into a real file dialog and
  // waits until the dialog reports it back.
  const std::string chosen = dir.Write("NEW.BIN", {1, 2});
  // A second path for the cancelled run: if Cancel were ignored, updateFile would change to this
  // one.
  const std::string other = dir.Write("OTHER.BIN", {1, 2});
  Frame f;
  wxTEST_DIALOG(
      {
        wxCommandEvent click(wxEVT_BUTTON, ID_SELECT_FILE);
        f->GetEventHandler()->ProcessEvent(click);
      },
      ExpectFile(chosen));
  EXPECT_EQ(f->updateFile.utf8_string(), chosen);
  EXPECT_EQ(f->fileNameButton->GetLabel(), "NEW.BIN");
  EXPECT_EQ(f->runState, RUN_FILE_CHOSEN);
  // Cancel changes nothing.
  wxTEST_DIALOG(
      {
        wxCommandEvent click(wxEVT_BUTTON, ID_SELECT_FILE);
        f->GetEventHandler()->ProcessEvent(click);
      },
      ExpectFile(other, wxID_CANCEL));
  EXPECT_EQ(f->updateFile.utf8_string(), chosen);
}

TEST(MainWindow, FileDialogTexts) {
  for (int language : {1, 2}) {
    LanguageScope scope(language);
    Frame f;
    // A local class cannot use the variables of the function around it, so the language is handed
    // over through the constructor.
    struct ExpectFileDialog : wxExpectModalBase<wxFileDialog, ExpectFileDialog> {
      int language;
      explicit ExpectFileDialog(int l) : language(l) {}
      int OnInvoked(wxFileDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage().utf8_string(),
                  language == 1 ? "Open file dialog" : "Dateiauswahl Dialog");
        EXPECT_EQ(dialog->GetWildcard().utf8_string(),
                  std::string(language == 1 ? "BIN files (*.BIN)|" : "BIN Dateien (*.BIN)|") +
                      kBinPatterns);
        // The dialog must open without a preset directory or file name.
        EXPECT_EQ(dialog->GetDirectory(), "");
        EXPECT_EQ(dialog->GetFilename(), "");
        return wxID_CANCEL;
      }
    };
    wxString path;
    // Starts as true, so the false checked below can only have come from ChooseUpdateFile. The
    // path must stay empty as well after Cancel.
    bool chosen = true;
    wxTEST_DIALOG(chosen = f->ChooseUpdateFile(path), ExpectFileDialog(language));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(path, "");
  }
}

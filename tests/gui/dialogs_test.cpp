// The settings dialog with its port list and the scan dialog, through the modal test hooks.
#include <gtest/gtest.h>

#include <atomic>

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "GuiTest.h"
#include "search/gui/dlgScan.h"
#include "serial/SerialPort.h"
#include "settings/dlgSettings.h"
#include "settings/wxPortSelector.h"
#include "sim/Instrument.h"

namespace {

// Checks the settings and scan dialogs by building them directly, sending their controls the
// events a user would cause, and reading back labels, entries and results. Where no window is
// needed, ExpectSettings answers ShowModal through the modal hook, or the test calls Scan itself.
// Two cases run the real modal loop and queue their clicks before entering it. The port tests
// attach simulated ports and set VX3FLASH_PORTS before they build the dialog, because they expect
// a filled list straight after construction.
wxChoice* Choice(wxWindow* dialog, int id) {
  return static_cast<wxChoice*>(dialog->FindWindow(id));
}

// Chooses entry text in the baud list as a user would (selection plus its event).
void ChooseBaud(dlgSettings* dialog, const char* text) {
  wxChoice* choice = Choice(dialog, ID_BAUD_CHOICE);
  // Selecting from code sends no event, so the dialog's handler would not notice the change; the
  // event below is therefore built and sent by hand.
  choice->SetStringSelection(text);
  wxCommandEvent event(wxEVT_CHOICE, ID_BAUD_CHOICE);
  // Source, text and index are filled in as a real choice event carries them, so a handler may
  // read whichever it likes.
  event.SetEventObject(choice);
  event.SetString(text);
  event.SetInt(choice->GetSelection());
  choice->GetEventHandler()->ProcessEvent(event);
}

// A settings dialog's run: the user chooses a baud rate (or none) and answers.
class ExpectSettings : public wxExpectModalBase<dlgSettings, ExpectSettings> {
 public:
  ExpectSettings(const char* baud, int answer) : baud_(baud), answer_(answer) {}

 protected:
  // Runs in place of the modal loop. The returned value becomes the result of ShowModal, so no OK
  // or Cancel button is pressed on the way.
  int OnInvoked(dlgSettings* dialog) const override {
    // Null stands for a user who leaves the list alone.
    if (baud_ != nullptr) ChooseBaud(dialog, baud_);
    return answer_;
  }

 private:
  // Only the pointer is kept, so the text must outlive this object; the tests pass string
  // literals.
  const char* baud_;
  int answer_;
};

// Virtual ports that open, so the port list never touches a real device.
class VirtualPorts {
 public:
  explicit VirtualPorts(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      // Remembered so that the destructor unregisters exactly the ports attached here and later
      // tests do not see them.
      names_.push_back(name);
      sim::AttachPort(name, std::make_shared<sim::Instrument>());
    }
  }
  ~VirtualPorts() {
    for (const std::string& name : names_) UnregisterVirtualPort(name);
  }

 private:
  std::vector<std::string> names_;
};

// Returns the entries in list order as UTF-8, so a test can compare the whole list at once, order
// included.
std::vector<std::string> Entries(wxChoice* choice) {
  std::vector<std::string> entries;
  for (unsigned i = 0; i < choice->GetCount(); ++i)
    entries.push_back(choice->GetString(i).utf8_string());
  return entries;
}

// Shared by both search functions and not reset between tests, so a test that checks the count
// must set it to zero first. Being atomic, it stays correct even if a search runs on another
// thread.
std::atomic<int> searches{0};
// Reports failure by returning 0 and leaves both arguments untouched, so a later change to the
// record could only come from the dialog.
int FailingSearch(PortConnection&, std::string&) {
  ++searches;
  return 0;
}
// Reports success by returning 1. The requested port is echoed back, so "com7" gives "com7", while
// an empty request gives "found-port"; a test can thus see which port the dialog asked for.
int FindingSearch(PortConnection& result, std::string& port) {
  ++searches;
  result.port = port.empty() ? "found-port" : port;
  result.baud = 9600;
  return 1;
}

}  // namespace

TEST(SettingsDialog, BaudChoiceWithOkAndWithCancel) {
  struct Case {
    const char* baud;
    int answer;
    long expected;
  };
  const Case cases[] = {
      {nullptr, wxID_OK, 115200},  // untouched: the rate passed in
      {"38400", wxID_OK, 38400},
      {"19200", wxID_OK, 19200},
      {"38400", wxID_CANCEL, 115200},  // the caller keeps its value on Cancel
  };
  for (const Case& c : cases) {
    dlgSettings dialog(nullptr, "transfer settings", wxDefaultPosition, wxSize(200, 150));
    // Sets the rate that the untouched case must hand back.
    dialog.SetMaxBaudRate(115200);
    int answer = 0;
    // The macro also fails the test if the expected dialog never opens.
    wxTEST_DIALOG(answer = dialog.ShowModal(), ExpectSettings(c.baud, c.answer));
    EXPECT_EQ(answer, c.answer);
    // Plays the part of the caller, which reads the dialog only after OK. With 38400 chosen and
    // then Cancel, the result stays 115200 whatever the dialog holds.
    const long taken = answer == wxID_OK ? dialog.GetMaxBaudRate() : 115200;
    EXPECT_EQ(taken, c.expected) << (c.baud ? c.baud : "none");
  }
}

TEST(SettingsDialog, SetMaxBaudRateSelectsItsEntry) {
  dlgSettings dialog(nullptr, "t");
  wxChoice* baud = Choice(&dialog, ID_BAUD_CHOICE);
  EXPECT_EQ(Entries(baud), (std::vector<std::string>{"19200", "38400", "57600", "115200"}));
  // A new dialog starts at the highest rate, before any call to SetMaxBaudRate.
  EXPECT_EQ(baud->GetStringSelection(), "115200");
  dialog.SetMaxBaudRate(57600);
  EXPECT_EQ(baud->GetStringSelection(), "57600");
  EXPECT_EQ(dialog.GetMaxBaudRate(), 57600);
  dialog.SetMaxBaudRate(9600);  // not offered: the list keeps its selection, the value holds
  EXPECT_EQ(baud->GetStringSelection(), "57600");
  EXPECT_EQ(dialog.GetMaxBaudRate(), 9600);
}

TEST(SettingsDialog, PortListComesFromTheCandidates) {
  // Ports and variable are set up before the dialog, and are destroyed after it because locals go
  // in reverse order.
  VirtualPorts ports({"vport-a", "vport-c"});
  // The middle name is attached to nothing, so it must drop out while the other two keep their
  // order.
  EnvScope env("VX3FLASH_PORTS", "vport-a,vport-missing,vport-c");
  dlgSettings dialog(nullptr, "t");
  wxChoice* selector = Choice(&dialog, ID_PORT_SELECTOR);
  // Choice casts without checking, so the real type of the control is verified here. ASSERT ends
  // the test at once if it is wrong.
  ASSERT_NE(dynamic_cast<wxPortSelector*>(selector), nullptr);
  EXPECT_EQ(Entries(selector), (std::vector<std::string>{"vport-a", "vport-c"}));
  EXPECT_EQ(selector->GetSelection(), 0);
  EXPECT_EQ(dialog.GetPortName(), "vport-a");
}

// Neither name can be opened, so the list stays empty. With nothing selected, the port name must
// be an empty string and not an error.
TEST(SettingsDialog, NoOpenablePortGivesAnEmptyName) {
  EnvScope env("VX3FLASH_PORTS", "vport-none-1,vport-none-2");
  dlgSettings dialog(nullptr, "t");
  EXPECT_EQ(Choice(&dialog, ID_PORT_SELECTOR)->GetCount(), 0u);
  EXPECT_EQ(dialog.GetPortName(), "");
}

TEST(SettingsDialog, TextsAndIds) {
  struct Case {
    int language;
    const char* hint;
    const char* port;
    const char* baud;
  };
  const Case cases[] = {
      {1, "Do not scan for instrument, use the\ngiven port instead!", "Serial Port",
       "Maximum Baudrate"},
      {2, "Nicht suchen, sondern angegebenen\nAnschluß verwenden!", "Serieller Anschluß",
       "Maximale Baudrate"},
  };
  for (const Case& c : cases) {
    LanguageScope language(c.language);
    // A name that cannot be opened keeps the port list empty, so texts and sizes do not depend on
    // the ports of the machine.
    EnvScope env("VX3FLASH_PORTS", "vport-none");
    dlgSettings dialog(nullptr, "t", wxDefaultPosition, wxSize(200, 150));
    EXPECT_EQ(dialog.FindWindow(ID_SETTINGS_HINT)->GetLabel().utf8_string(), c.hint);
    EXPECT_EQ(dialog.FindWindow(ID_PORT_LABEL)->GetLabel().utf8_string(), c.port);
    EXPECT_EQ(dialog.FindWindow(ID_BAUD_LABEL)->GetLabel().utf8_string(), c.baud);
    // These two labels are the same in both languages, unlike the scan dialog's Cancel button.
    EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel(), "OK");
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel(), "Cancel");
    EXPECT_NE(dialog.FindWindow(ID_SETTINGS_LINE), nullptr);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    // Fitted to its content, not the size passed in.
    EXPECT_EQ(dialog.GetSize(), dialog.GetMinSize());
    // Without this check, a dialog that took the passed size as its minimum would also satisfy the
    // comparison above.
    EXPECT_NE(dialog.GetSize(), wxSize(200, 150));
  }
}

// An empty port name asks for the general wording, while "com3" must appear in both the title and
// the instructions. Each variant is checked in both languages.
TEST(ScanDialog, TitlesAndInstructionTexts) {
  struct Case {
    int language;
    const char* port;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {1, "", "Autoscan Powermeter",
       "Link the power meter Service connector with\na serial port of your pc. Use a standard "
       "1:1\nserial cable.\nPRESS the SCAN Button and SWITCH ON\nthe power meter for setting "
       "the connection\nautomatically."},
      {2, "", "Suche Instrument",
       "Verbinden Sie die Service Buchse des Geräts\nmit einem seriellen Anschluß Ihres "
       "PC's.\nBenutzen Sie ein serielles 1:1 Standard Kabel.\nDRÜCKEN Sie den SUCHEN Knopf, "
       "danach SCHALTEN\nSie das Gerät ein, um die Verbindung\nautomatisch aufzubauen."},
      {1, "com3", "Powermeter at com3",
       "Link the power meter Service connector with\ncom3 of your pc. Use a standard 1:1\n"
       "serial cable.\nPRESS the SCAN Button and SWITCH ON\nthe power meter for setting the "
       "connection\nautomatically."},
      {2, "com3", "Instrument an com3",
       "Verbinden Sie die Service Buchse des Geräts\nmit com3 Ihres PC's.\nBenutzen Sie ein "
       "serielles 1:1 Standard Kabel.\nDRÜCKEN Sie den SUCHEN Knopf, danach SCHALTEN\nSie "
       "das Gerät ein, um die Verbindung\nautomatisch aufzubauen."},
  };
  for (const Case& c : cases) {
    LanguageScope language(c.language);
    PortConnection record;
    // The title passed here matches none of the expected ones, so the title check passes only if
    // the dialog sets its own.
    dlgScan dialog(nullptr, "autoscan powermeter", wxDefaultPosition, wxSize(200, 150),
                   wxDEFAULT_DIALOG_STYLE, record, c.port);
    EXPECT_EQ(dialog.GetTitle().utf8_string(), c.title);
    EXPECT_EQ(dialog.InstructionText().utf8_string(), c.text);
    EXPECT_EQ(dialog.ScanButton()->GetLabel().utf8_string(), c.language == 1 ? "Scan" : "Suche");
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel().utf8_string(),
              c.language == 1 ? "Cancel" : "Abbrechen");
    EXPECT_EQ(dialog.ScanButton()->GetId(), ID_SCAN);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.ScanButton());
  }
}

TEST(ScanDialog, ScanIsEnabledOnlyWithASearchFunction) {
  PortConnection record;
  dlgScan dialog(nullptr, "t", wxDefaultPosition, wxDefaultSize, 0, record, "");
  // With no search function there is nothing to run, so the button must start out disabled.
  EXPECT_FALSE(dialog.ScanButton()->IsEnabled());
  dialog.SetSearchFunction(FailingSearch);
  EXPECT_TRUE(dialog.ScanButton()->IsEnabled());
}

TEST(ScanDialog, FailedSearchRelabelsTheButton) {
  for (int language : {1, 2}) {
    LanguageScope scope(language);
    // Recognisable values, so that a failed search overwriting the record would show.
    PortConnection record{"before", 1234};
    dlgScan dialog(nullptr, "t", wxDefaultPosition, wxDefaultSize, 0, record, "");
    dialog.SetSearchFunction(FailingSearch);
    // Other tests may already have raised the shared counter.
    searches = 0;
    EXPECT_FALSE(dialog.Scan());
    EXPECT_FALSE(dialog.Scan());  // a second failure changes nothing further
    // Two calls of Scan must give exactly two searches: the failure is neither retried inside one
    // call nor remembered to skip the next.
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(dialog.ScanButton()->GetLabel().utf8_string(),
              language == 1 ? "Scan Again" : "Suche neu");
    EXPECT_TRUE(dialog.ScanButton()->IsEnabled());
    EXPECT_EQ(record.port, "before");
  }
}

TEST(ScanDialog, PressingScanEndsTheRealModalRunWithOk) {
  // The real modal loop: a click on Scan, delivered from inside it, ends it with OK.
  AllowRealDialogs allow;
  PortConnection record;
  dlgScan dialog(nullptr, "t", wxDefaultPosition, wxDefaultSize, 0, record, "com7");
  dialog.SetSearchFunction(FindingSearch);
  // Queued now and delivered once ShowModal processes events. Clicking directly at this point
  // would come too early, as there would be no modal loop to end.
  dialog.CallAfter([&dialog] {
    wxCommandEvent click(wxEVT_BUTTON, ID_SCAN);
    click.SetEventObject(dialog.ScanButton());
    dialog.ScanButton()->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  // The port given to the dialog went through FindingSearch and came back in the caller's record.
  EXPECT_EQ(record.port, "com7");
  EXPECT_EQ(record.baud, 9600);
}

TEST(ScanDialog, FailedSearchKeepsTheRealModalRunOpenUntilCancel) {
  AllowRealDialogs allow;
  PortConnection record{"before", 1};
  dlgScan dialog(nullptr, "t", wxDefaultPosition, wxDefaultSize, 0, record, "");
  dialog.SetSearchFunction(FailingSearch);
  bool stillOpen = false;
  // Capturing by reference works because the queued call runs inside ShowModal, while the test's
  // locals still exist.
  dialog.CallAfter([&] {
    wxCommandEvent click(wxEVT_BUTTON, ID_SCAN);
    click.SetEventObject(dialog.ScanButton());
    dialog.ScanButton()->GetEventHandler()->ProcessEvent(click);
    // Read between the two clicks: the failed search must have left the dialog open, and only the
    // Cancel that follows may close it. Without that Cancel, ShowModal would not return.
    stillOpen = dialog.IsModal();
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(dialog.FindWindow(wxID_CANCEL));
    dialog.FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(cancel);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(record.port, "before");
}

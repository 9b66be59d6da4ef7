// What the GUI tests share: a modal hook that fails a test on an unexpected dialog instead of
// hanging, expectations for our boxes and dialogs, an event pump, and scoped settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <wx/modalhook.h>

class StrictModalHook;
#define wxTEST_DIALOG_HOOK_CLASS StrictModalHook
#include <wx/testing.h>

#include "search/gui/dlgScan.h"

// A name in the working directory as the program spells it: "./NAME", ".\\NAME" on Windows.
inline std::string Here(const std::string& name) {
#ifdef _WIN32
  return ".\\" + name;
#else
  return "./" + name;
#endif
}

// wxTestingModalHook that reports through gtest and answers an unexpected dialog with
// Cancel, so the test goes on and fails instead of waiting for a user.
class StrictModalHook : public wxTestingModalHook {
 public:
  StrictModalHook(const char* file, int line, const char* func)
      : wxTestingModalHook(file, line, func) {}

 protected:
  int Enter(wxDialog* dialog) override {
    const int answer = wxTestingModalHook::Enter(dialog);
    return answer == wxID_NONE ? wxID_CANCEL : answer;
  }
  void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

// A message box with this exact text and these style bits, answered with answer.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
 public:
  ExpectBox(const char* utf8Text, long style, int answer = wxID_OK,
            std::function<void()> whileShown = nullptr)
      : text_(wxString::FromUTF8(utf8Text)),
        style_(style),
        answer_(answer),
        whileShown_(std::move(whileShown)) {
    m_description = wxString("message box \"") + text_ + "\"";
  }

 protected:
  int OnInvoked(wxMessageDialog* box) const override {
    EXPECT_EQ(box->GetMessage().utf8_string(), text_.utf8_string());
    EXPECT_EQ(box->GetCaption().utf8_string(), "");
    const long mask = wxOK | wxYES_NO | wxNO_DEFAULT | wxICON_HAND | wxICON_INFORMATION |
                      wxICON_WARNING | wxICON_QUESTION | wxCANCEL;
    // The toolkit adds an icon of its own to a box created without one; only ours count.
    long style = box->GetMessageDialogStyle() & mask;
    if ((style_ & wxICON_MASK) == 0) style &= ~wxICON_MASK;
    EXPECT_EQ(style, style_) << text_.utf8_string();
    if (whileShown_) whileShown_();
    return answer_;
  }

 private:
  wxString text_;
  long style_;
  int answer_;
  std::function<void()> whileShown_;
};

// The scan dialog: presses Scan once; OK when the search found the instrument, else Cancel.
class ExpectScan : public wxExpectModalBase<dlgScan, ExpectScan> {
 protected:
  int OnInvoked(dlgScan* dialog) const override { return dialog->Scan() ? wxID_OK : wxID_CANCEL; }
};

// The file dialog: the user picks path (answer wxID_OK) or cancels. GTK's chooser takes a
// moment to select a file, so the toolkit's events run until it has.
class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile> {
 public:
  explicit ExpectFile(const std::string& path, int answer = wxID_OK)
      : path_(path), answer_(answer) {}

 protected:
  int OnInvoked(wxFileDialog* dialog) const override;

 private:
  std::string path_;
  int answer_;
};

// Delivers queued events and idle passes until done() or the deadline (false then).
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// A few rounds of queued events and idle passes.
void Pump(int rounds = 5);

class LanguageScope {
 public:
  explicit LanguageScope(int index);
  ~LanguageScope();

 private:
  int saved_;
};

class EnvScope {
 public:
  EnvScope(const char* name, const char* value);
  ~EnvScope();

 private:
  std::string name_;
  std::string saved_;
  bool wasSet_;
};

// While alive, real modal dialogs may run; otherwise any dialog outside a wxTEST_DIALOG
// block fails the test and is answered with Cancel.
class AllowRealDialogs {
 public:
  AllowRealDialogs();
  ~AllowRealDialogs();
};

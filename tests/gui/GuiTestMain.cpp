// One wxApp for the whole test process; GTK runs on the virtual display the test command
// provides. Listing the tests needs no display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include "GuiTest.h"
#include "app/Globals.h"
#include "app/Language.h"

namespace {

// Starts one wxWidgets application by hand, runs every test inside it without entering the
// application's main loop, and shuts it down afterwards. With no main loop running, Pump and
// PumpUntil deliver queued events and idle work when a test asks for it. A modal dialog that no
// test claims falls through to FallbackHook, which reads a shared flag that AllowRealDialogs
// switches. LanguageScope and EnvScope change process-wide settings and restore them on
// destruction, so one test's settings do not leak into the next.
class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

bool realDialogsAllowed = false;

// Every dialog that no test expects ends here.
class FallbackHook : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    // wxID_NONE lets the dialog open normally; any other value becomes the result of ShowModal
    // without a window being shown.
    if (realDialogsAllowed) return wxID_NONE;
    ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle().utf8_string() << "\"";
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE() << "wx assertion at " << file.utf8_string() << ":" << line << " in "
                << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

}  // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int ExpectFile::OnInvoked(wxFileDialog* dialog) const {
  dialog->SetPath(wxString::FromUTF8(path_));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (dialog->GetPath().utf8_string() != path_ && std::chrono::steady_clock::now() < deadline) {
    // Passing true makes a nested call return quietly instead of raising an assertion, which
    // FailOnAssert would report as a test failure.
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(dialog->GetPath().utf8_string(), path_);
  return answer_;
}

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

LanguageScope::LanguageScope(int index) : saved_(languageIndex) {
  languageIndex = index;
}
LanguageScope::~LanguageScope() {
  languageIndex = saved_;
}

namespace {

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  // Windows removes a variable that is given an empty value, so null is passed on as "".
  _putenv_s(name, value == nullptr ? "" : value);
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

}  // namespace

EnvScope::EnvScope(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  wasSet_ = old != nullptr;
  // Copied before SetEnv runs, because changing the environment may invalidate the pointer from
  // getenv.
  if (wasSet_) saved_ = old;
  SetEnv(name, value);
}

EnvScope::~EnvScope() {
  SetEnv(name_.c_str(), wasSet_ ? saved_.c_str() : nullptr);
}

AllowRealDialogs::AllowRealDialogs() {
  realDialogsAllowed = true;
}
AllowRealDialogs::~AllowRealDialogs() {
  // Goes back to false, not to an earlier value, so these scopes must not be nested.
  realDialogsAllowed = false;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  // Must precede wxEntryStart, which otherwise looks for an application class to create.
  // wxEntryCleanup deletes the object.
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "the toolkit did not start (no display?)\n");
    return 1;
  }
  wxSetAssertHandler(FailOnAssert);
  FallbackHook fallback;
  fallback.Register();
  languageIndex = 1;
  priority = 0;
  // The port list and the search must never reach the machine's real devices: a test that
  // wants ports names its own.
  SetEnv("VX3FLASH_PORTS", "gui-test-no-port");

  const int status = RUN_ALL_TESTS();

  fallback.Unregister();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}

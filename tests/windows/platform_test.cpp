// The Windows twins of the platform functions: language from the registry, the program's
// directory, the worker's priority.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/AppPath.h"
#include "app/LocaleKey.h"
#include "transfer/Thread.h"

namespace {

// A key of this process's own below HKEY_CURRENT_USER, removed afterwards.
class LocaleKeyTest : public ::testing::Test {
 protected:
  // The process id in the path keeps two test runs at the same time from writing to each other's
  // key.
  void SetUp() override {
    path_ = "Software\\vx3flash-tests\\locale-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
  }
  void SetText(const char* name, const std::string& text, DWORD type = REG_SZ) {
    // The size of a REG_SZ value includes the closing zero, hence the + 1: "00000407" is stored as
    // 9 bytes.
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  void Remove(const char* name) { RegDeleteValueA(key_, name); }

  std::string path_;
  HKEY key_ = nullptr;
};

// The answer 2 stands for German and 1 for English. The codes ending in 807 and c07 are German too
// but expect 1, so comparing only the language part of the code would fail here. Each round
// overwrites the same value.
TEST_F(LocaleKeyTest, OnlyTheGermanLocaleCodeGivesGerman) {
  struct Case {
    const char* locale;
    int expected;
  };
  const Case cases[] = {
      {"00000407", 2},   // German (Germany)
      {"00000409", 1},   // English (United States)
      {"00000807", 1},   // German (Switzerland)
      {"00000c07", 1},   // German (Austria)
      {"", 1},           // empty
      {"00000407 ", 1},  // not exactly the code
      {"0407", 1},
  };
  for (const Case& c : cases) {
    SetText("Locale", c.locale);
    EXPECT_EQ(LanguageFromLocaleKey(path_.c_str()), c.expected) << '"' << c.locale << '"';
  }
}

// The other values are written both before and after Locale, so the result may not depend on where
// Locale stands among them.
TEST_F(LocaleKeyTest, OtherValuesBesideLocaleDoNotMatter) {
  SetText("sLanguage", "DEU");
  SetText("LocaleName", "de-DE");
  SetText("Locale", "00000407");
  SetText("sCountry", "Germany");
  EXPECT_EQ(LanguageFromLocaleKey(path_.c_str()), 2);
}

// LocaleName alone must not be taken for Locale, and a key that does not exist has to give the
// default as well.
TEST_F(LocaleKeyTest, MissingValueOrKeyGivesEnglish) {
  SetText("LocaleName", "de-DE");
  EXPECT_EQ(LanguageFromLocaleKey(path_.c_str()), 1);
  const std::string missing = path_ + "\\missing";
  EXPECT_EQ(LanguageFromLocaleKey(missing.c_str()), 1);
}

TEST_F(LocaleKeyTest, TheNameMustBeLocaleExactly) {
  // The registry keeps the case a name was created with; the rule compares it exactly.
  SetText("locale", "00000407");
  EXPECT_EQ(LanguageFromLocaleKey(path_.c_str()), 1);
}

// The number is the same 0x407 as the German code, but stored as a DWORD; the value's type has to
// be looked at, not just its name.
TEST_F(LocaleKeyTest, ANonTextValueGivesEnglish) {
  const DWORD number = 0x407;
  ASSERT_EQ(RegSetValueExA(key_, "Locale", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number),
            ERROR_SUCCESS);
  EXPECT_EQ(LanguageFromLocaleKey(path_.c_str()), 1);
}

TEST(ExecutableDirectoryTest, HoldsThisProgram) {
  char module[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string path(module, length);
  const std::string file = path.substr(path.find_last_of("\\/") + 1);

  const std::string directory = ExecutableDirectory();
  ASSERT_FALSE(directory.empty());
  // The directory comes without a closing backslash, so callers add one themselves, as the next
  // line does. Finding the program's file under the joined path proves that the directory is the
  // right one.
  EXPECT_NE(directory.back(), '\\');
  const std::string joined = directory + "\\" + file;
  EXPECT_NE(GetFileAttributesA(joined.c_str()), INVALID_FILE_ATTRIBUTES) << joined;
}

class PriorityProbe : public Thread {
 public:
  // Run writes to seen, a member of this class, so the thread must have ended before the members
  // go; the wait in the base destructor would come too late. After an explicit Wait the stop flag
  // is set and nothing is left to do.
  ~PriorityProbe() override {
    if (!IsStopRequested()) Wait();
  }
  // Starts with a value that is no priority level, so a body that did not run cannot look like a
  // success.
  std::atomic<int> seen{THREAD_PRIORITY_ERROR_RETURN};

 protected:
  int Run(void*) override {
    seen.store(GetThreadPriority(GetCurrentThread()));
    return 0;
  }
};

TEST(WorkerPriorityTest, WorkersRunTwoLevelsAboveNormal) {
  PriorityProbe probe;
  ASSERT_EQ(probe.Start(), 0);
  probe.Wait();
  EXPECT_EQ(probe.seen.load(), THREAD_PRIORITY_HIGHEST);
  // Only the worker may be raised; the thread that started it stays at normal.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

}  // namespace

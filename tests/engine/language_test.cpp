/*
 * Checks how the interface language is chosen and how texts follow it: index 2 is German, 1 the
 * default. On POSIX, DetectLanguage derives the index from the locale variables and leaves it in
 * the global languageIndex, which Tr follows, whereas TextByLanguage takes the index as an
 * argument. Tests that change the environment or languageIndex put them back, because later tests
 * in the same process share both.
 */
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/Language.h"

namespace {

// On POSIX the language comes from the locale variables.
#ifndef _WIN32
const char* const kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the three locale variables for one case and puts the process's own back afterwards.
class LanguageTest : public ::testing::Test {
 protected:
  // The value is copied because a later setenv may invalidate the pointer from getenv. saved_
  // keeps an unset variable apart from an empty one, which has to be restored differently.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kVariables[i]);
      saved_[i] = value != nullptr;
      if (value != nullptr) savedValue_[i] = value;
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) Set(kVariables[i], saved_[i] ? savedValue_[i].c_str() : nullptr);
    // Runs once the variables are back, so that languageIndex matches the process's own locale
    // again for the tests that follow.
    DetectLanguage();
  }
  static void Set(const char* name, const char* value) {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

 private:
  bool saved_[3] = {};
  std::string savedValue_[3];
};

struct LocaleCase {
  const char* lcAll;  // nullptr: unset
  const char* lcMessages;
  const char* lang;
  // Expected both as the return value and in languageIndex.
  int expected;
};

// GoogleTest describes a failing case through this operator. A null pointer must not reach
// std::string, so it is shown as unset, distinct from "".
std::ostream& operator<<(std::ostream& out, const LocaleCase& c) {
  auto show = [](const char* value) { return value ? "\"" + std::string(value) + "\"" : "unset"; };
  return out << "LC_ALL=" << show(c.lcAll) << " LC_MESSAGES=" << show(c.lcMessages)
             << " LANG=" << show(c.lang);
}

class LocaleTest : public LanguageTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleTest, GermanOnlyForGermanyInTheFirstSetVariable) {
  const LocaleCase& c = GetParam();
  Set("LC_ALL", c.lcAll);
  Set("LC_MESSAGES", c.lcMessages);
  Set("LANG", c.lang);
  EXPECT_EQ(DetectLanguage(), c.expected);
  EXPECT_EQ(languageIndex, c.expected);
}

// After de_DE the name must end or go on with '.' or '@', so de_DEX gives 1. An empty variable
// passes the choice on: {"", "de_DE.UTF-8", "en_US"} gives 2. "C" is a value and settles it: {"C",
// "de_DE", "de_DE"} gives 1.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTest,
    ::testing::Values(
        // LANG alone
        LocaleCase{nullptr, nullptr, "de_DE", 2}, LocaleCase{nullptr, nullptr, "de_DE.UTF-8", 2},
        LocaleCase{nullptr, nullptr, "de_DE.ISO-8859-1", 2},
        LocaleCase{nullptr, nullptr, "de_DE@euro", 2},
        LocaleCase{nullptr, nullptr, "de_DE.UTF-8@euro", 2},
        LocaleCase{nullptr, nullptr, "de_CH.UTF-8", 1}, LocaleCase{nullptr, nullptr, "de_AT", 1},
        LocaleCase{nullptr, nullptr, "de", 1}, LocaleCase{nullptr, nullptr, "de_DEX", 1},
        LocaleCase{nullptr, nullptr, "en_US.UTF-8", 1}, LocaleCase{nullptr, nullptr, "C", 1},
        LocaleCase{nullptr, nullptr, "POSIX", 1}, LocaleCase{nullptr, nullptr, "", 1},
        LocaleCase{nullptr, nullptr, nullptr, 1},
        // The first variable set and not empty decides.
        LocaleCase{"de_DE.UTF-8", "en_US", "en_US", 2}, LocaleCase{"C", "de_DE", "de_DE", 1},
        LocaleCase{"", "de_DE.UTF-8", "en_US", 2}, LocaleCase{nullptr, "en_GB", "de_DE", 1},
        LocaleCase{"", "", "de_DE.UTF-8", 2}, LocaleCase{"de_CH", nullptr, "de_DE", 1}));

// languageIndex is chosen before main: the test program runs itself again with a German
// locale and the inner case checks the value found there.
TEST_F(LanguageTest, IsChosenDuringStaticInitialisation) {
  // The outer run sets this variable for the inner one, where returning early also keeps the
  // program from starting itself without end.
  const char* expected = std::getenv("VX3_EXPECTED_LANGUAGE");
  if (expected != nullptr) {
    EXPECT_EQ(languageIndex, std::atoi(expected));
    return;
  }
  char self[4096];
  // readlink adds no terminating zero, so one byte is kept back for it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  for (const auto& [locale, index] : {std::pair<const char*, int>{"de_DE.UTF-8", 2},
                                      std::pair<const char*, int>{"en_US.UTF-8", 1}}) {
    // LC_ALL takes precedence over the other two variables, whatever the caller has set. The
    // filter limits the inner run to this one test. Its output is discarded, so only the exit
    // status tells the result: GoogleTest returns 0 when nothing failed.
    const std::string command = std::string("LC_ALL=") + locale +
                                " VX3_EXPECTED_LANGUAGE=" + std::to_string(index) + " '" + self +
                                "' --gtest_filter=LanguageTest.IsChosenDuringStaticInitialisation"
                                " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << locale;
  }
}

#endif  // _WIN32

struct TextCase {
  int index;
  // nullptr means there is no second variant; the first is then used even with index 2.
  const char* second;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) {
  return out << "index " << c.index << (c.second ? " with" : " without") << " a second variant";
}

class TextByLanguageTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextByLanguageTest, ChoosesTheVariantOrFallsBackToTheFirst) {
  const char* first = "Start";
  const int index = GetParam().index;
  EXPECT_STREQ(TextByLanguage(index, first, GetParam().second), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, TextByLanguageTest,
                         ::testing::Values(TextCase{1, "Starten", "Start"},
                                           TextCase{2, "Starten", "Starten"},
                                           TextCase{2, nullptr, "Start"},
                                           TextCase{1, nullptr, "Start"}));

TEST(TrTest, FollowsLanguageIndex) {
  // The global is restored at the end. EXPECT rather than ASSERT lets the test get there after a
  // mismatch.
  const int saved = languageIndex;
  languageIndex = 2;
  EXPECT_STREQ(Tr("Cancel", "Abbrechen"), "Abbrechen");
  languageIndex = 1;
  EXPECT_STREQ(Tr("Cancel", "Abbrechen"), "Cancel");
  languageIndex = saved;
}

}  // namespace

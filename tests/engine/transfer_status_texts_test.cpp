/*
 * Compares the texts and numbers shown during a transfer with worked examples: times of day,
 * percent done, time left and the port line. The functions are called directly; the one shared
 * state is the global languageIndex, which LanguageGuard sets for a scope.
 */
#include <gtest/gtest.h>

#include "app/Language.h"
#include "transfer/StatusTexts.h"

namespace {

// Puts the earlier language back at the end of the scope, also when an assertion leaves the test
// early, so no choice leaks into later tests.
class LanguageGuard {
 public:
  explicit LanguageGuard(int index) : saved_(languageIndex) { languageIndex = index; }
  ~LanguageGuard() { languageIndex = saved_; }

 private:
  int saved_;
};

struct TimeCase {
  long long seconds;
  std::string text;
};

class TimeOfDay : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeOfDay, BreaksWholeSecondsDownAsAUtcTimeOfDay) {
  EXPECT_EQ(FormatSeconds(GetParam().seconds, "%H:%M:%S"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Seconds, TimeOfDay,
                         ::testing::Values(TimeCase{0, "00:00:00"}, TimeCase{75, "00:01:15"},
                                           TimeCase{3599, "00:59:59"}, TimeCase{3600, "01:00:00"},
                                           TimeCase{86399, "23:59:59"},
                                           // the hours restart after a day
                                           TimeCase{86400 + 61, "00:01:01"}));

TEST(TotalTimeText, ReadsInBothLanguages) {
  {
    LanguageGuard english(1);
    // 75 seconds are 1 minute 15; between the two languages only the closing word differs.
    EXPECT_EQ(TotalTimeText(75), "200:01:15 total");
  }
  {
    LanguageGuard german(2);
    EXPECT_EQ(TotalTimeText(75), "200:01:15 insg.");
  }
}

TEST(RemainingTimeText, IsTheTimeLineWithTheEstimate) {
  EXPECT_EQ(RemainingTimeText(0), "200:00:00");
  // 3725 is 1 hour (3600), 2 minutes (120) and 5 seconds.
  EXPECT_EQ(RemainingTimeText(3725), "201:02:05");
}

TEST(ProgressPercent, StepsOfAThousandByteFile) {
  std::vector<int> steps;
  for (long long sent : {128, 256, 384, 512, 640, 768, 896, 1000})
    steps.push_back(ProgressPercent(sent, 1000));
  // Fractions are cut, not rounded: 128 of 1000 is 12.8 and gives 12, 896 gives 89.
  EXPECT_EQ(steps, (std::vector<int>{12, 25, 38, 51, 64, 76, 89, 100}));
}

TEST(ProgressPercent, IsFormedIn64Bits) {
  // 8 MiB * 100 does not fit 32 bits.
  EXPECT_EQ(ProgressPercent(8388480, 8388608), 99);
  // One block of 128 bytes less still reads 99; 100 needs the whole length.
  EXPECT_EQ(ProgressPercent(8388608, 8388608), 100);
}

TEST(ProgressPercent, StaysZeroForAnEmptyFile) {
  // The length is the divisor, so 0 needs an answer of its own.
  EXPECT_EQ(ProgressPercent(0, 0), 0);
}

struct RemainingCase {
  long long length, sent, elapsed, remaining;
};

class Remaining : public ::testing::TestWithParam<RemainingCase> {};

// The estimate is elapsed * (length - sent) / sent, cut to whole seconds. Length comes first here,
// whereas ProgressPercent takes the sent bytes first.
TEST_P(Remaining, IsTheUnsentShareOfTheTimeSoFar) {
  const RemainingCase& c = GetParam();
  EXPECT_EQ(RemainingSeconds(c.length, c.sent, c.elapsed), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Remaining,
    ::testing::Values(RemainingCase{1000, 128, 1, 6},   // 872 / 128, cut
                      RemainingCase{1000, 1000, 8, 0},  // the last block
                      RemainingCase{256, 128, 3, 3},
                      // 8 MiB after one block and an hour: the product needs 64 bits
                      RemainingCase{8388608, 128, 3600, 235926000},
                      RemainingCase{8388608, 4194304, 1000, 1000}));

TEST(PortText, NamesPortAndRateInEitherLanguage) {
  LanguageGuard german(2);
  EXPECT_EQ(PortText("com3", 57600), "0com3 57600 1N8");
  EXPECT_EQ(PortText("com1", 115200), "0com1 115200 1N8");
  EXPECT_EQ(PortText("/dev/pts/7", 9600), "0/dev/pts/7 9600 1N8");
}

// Used as a printf format, this name would make %s and %n reach for arguments that were not
// passed; it must come out as plain text.
TEST(PortText, TakesAPortNameWithPercentSignsAsItStands) {
  EXPECT_EQ(PortText("com%s%n", 9600), "0com%s%n 9600 1N8");
}

}  // namespace

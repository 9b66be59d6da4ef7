/*
 * Points the trace writer at a string and compares what DebugPrint puts there, so the level
 * filter, the length cut and the missing line end each show as a plain text difference.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/Trace.h"

namespace {

// Filled by a plain function that holds no state, hence at namespace scope; SetUp empties it.
std::string captured;
void Capture(const char* text) {
  captured += text;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured.clear();
    SetTraceWriter(Capture);
  }
  void TearDown() override {
    // Writer and level outlive the fixture, so both are reset for later tests.
    SetTraceWriter(nullptr);
    SetDebugLevel(0);
  }
};

struct LevelCase {
  int debugLevel;
  std::string expected;  // of messages at levels 1, 4 and 5
};

class TraceLevelTest : public TraceTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(TraceLevelTest, WritesOnlyMessagesNotAboveTheLevel) {
  SetDebugLevel(GetParam().debugLevel);
  DebugPrint(1, "a");
  DebugPrint(4, "b");
  DebugPrint(5, "%i bytes received\n", 3);
  EXPECT_EQ(captured, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, TraceLevelTest,
                         ::testing::Values(LevelCase{0, ""}, LevelCase{-1, ""}, LevelCase{4, "ab"},
                                           LevelCase{5, "ab3 bytes received\n"},
                                           LevelCase{6, "ab3 bytes received\n"}));

TEST_F(TraceTest, CutsAMessageAt255Characters) {
  SetDebugLevel(1);
  const std::string longText(300, 'x');
  DebugPrint(1, "%s", longText.c_str());
  // The cut applies to the formatted text: 300 characters go in through %s, the first 255 come
  // out.
  EXPECT_EQ(captured, std::string(255, 'x'));
}

TEST_F(TraceTest, AddsNoLineEnd) {
  SetDebugLevel(1);
  DebugPrint(1, "-");
  DebugPrint(1, "_");
  EXPECT_EQ(captured, "-_");
}

}  // namespace

// The whole update through the real POSIX serial backend, with the simulated instrument on the
// master side of a pseudo-terminal.
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/Language.h"
#include "sim/Instrument.h"
#include "support/ProtocolFrames.h"
#include "support/ScratchDir.h"
#include "support/StatusRecorder.h"
#include "transfer/Timing.h"
#include "transfer/UpdateThread.h"

namespace {

using frames::Bytes;

class PtyUpdate : public ::testing::Test {
 protected:
  // Short timeouts and no pause keep the run quick. The timing values are shared by the whole
  // process, so they are reset before these stores and again in TearDown, and no other test sees
  // them.
  void SetUp() override {
    ResetTiming();
    Timing().replyTimeoutMs.store(500);
    Timing().eraseTimeoutMs.store(2000);
    Timing().startReplyMs.store(500);
    Timing().pauseMs.store(0);
    languageIndex = 1;
  }
  void TearDown() override { ResetTiming(); }
};

TEST_F(PtyUpdate, RunsTheWholeUpdateThroughTheRealBackend) {
  auto instrument = std::make_shared<sim::Instrument>();
  sim::PtyInstrument pty(instrument);
  ASSERT_EQ(pty.Start(), 0);

  ScratchDir dir;
  // 1000 bytes make seven full blocks (896 bytes) and one of 104, so the last block also tests the
  // filling with 24 bytes of 0xFF.
  const Bytes file = PatternBytes(1000);
  StatusRecorder status;
  // Declared after the instrument, terminal, folder and recorder it uses, so it is destroyed
  // before them.
  UpdateThread worker(&status, dir.Write("fw.BIN", file), pty.SlavePath(), 115200);
  ASSERT_EQ(worker.Start(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls with a deadline, so that a stuck update fails the test rather than hanging it.
  while (!worker.IsFinished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(worker.IsFinished());

  EXPECT_EQ(worker.GetResult(), Ok) << status.Last();
  EXPECT_EQ(frames::Describe(instrument->FramesReceived()),
            frames::Describe(frames::SuccessfulUpdate(file, 115200)));
  EXPECT_EQ(instrument->Image(), frames::PaddedImage(file));
  EXPECT_TRUE(instrument->Started());
  EXPECT_EQ(status.Texts('0'), (std::vector<std::string>{"0" + pty.SlavePath() + " 115200 1N8"}));
  EXPECT_EQ(worker.GetProgress(), 100);
}

}  // namespace

// One probe against a scripted line: CTS toggles on every line-state read, so the handshake
// steps and each failure can be placed on an exact call.
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/Trace.h"
#include "search/SearchInstrument.h"
#include "search/SearchThread.h"
#include "search_test_support.h"
#include "serial/SerialPort.h"

namespace {

using searchtest::Contains;

// Phase 1 reads CTS on at even calls: the fifth on-phase is read by call 8.
constexpr int kLastPhase1Call = 8;

struct Script {
  int rtsSetFailsAt = -1;     // n-th SetLineState(RTS) (from 0) fails with EIO
  int rtsClrFailsAt = -1;     // n-th ClrLineState(RTS) fails with EIO
  int lineStateFailsAt = -1;  // n-th GetLineState fails with EIO
  int bytesAt = -1;           // from this GetLineState call on, bytes are waiting
  int byteCount = 0;          // how many arrive then
  bool ctsStuck = false;      // CTS on at every read
};

// What the line saw, shared between the backend (probe thread) and the test.
struct Line {
  explicit Line(Script s) : script(s) {}
  const Script script;
  std::mutex mutex;
  int lineStateCalls = 0;
  int setRtsCalls = 0;
  int clrRtsCalls = 0;
  bool rts = false;
  bool open = false;
  bool everOpened = false;
  LineSettings settings;
  std::string pending;
  std::vector<bool> rtsAtRead;  // RTS as each line-state read found it
};

class ScriptedBackend : public SerialBackend {
 public:
  explicit ScriptedBackend(std::shared_ptr<Line> line) : line_(std::move(line)) {}
  int Open(const std::string&, const LineSettings& settings, int*) override {
    std::lock_guard<std::mutex> lock(line_->mutex);
    line_->open = line_->everOpened = true;
    line_->settings = settings;
    return 0;
  }
  void Close() override {
    std::lock_guard<std::mutex> lock(line_->mutex);
    line_->open = false;
  }
  int SetBaudRate(int, int*) override { return 0; }
  int Read(char* buf, size_t n, int*) override {
    std::lock_guard<std::mutex> lock(line_->mutex);
    const size_t got = std::min(n, line_->pending.size());
    line_->pending.copy(buf, got);
    line_->pending.erase(0, got);
    return static_cast<int>(got);
  }
  int WriteSome(const char*, size_t n, int*) override { return static_cast<int>(n); }
  void WaitReadable(int) override {}
  void WaitWritable(int) override {}
  int SetLineState(int mask, int* error) override { return Drive(mask, true, error); }
  int ClrLineState(int mask, int* error) override { return Drive(mask, false, error); }
  int GetLineState(int* error) override {
    std::lock_guard<std::mutex> lock(line_->mutex);
    const int call = line_->lineStateCalls++;
    if (call == line_->script.lineStateFailsAt) return Fail(error);
    if (call == line_->script.bytesAt) line_->pending.append(line_->script.byteCount, 'x');
    line_->rtsAtRead.push_back(line_->rts);
    return (line_->script.ctsStuck || call % 2 == 0) ? LINE_CTS | LINE_DSR : LINE_DSR;
  }

 private:
  static int Fail(int* error) {
    if (error) *error = EIO;
    return -1;
  }
  int Drive(int mask, bool on, int* error) {
    std::lock_guard<std::mutex> lock(line_->mutex);
    if (!(mask & LINE_RTS)) return 0;
    if (!line_->open) return 0;  // raised by the open itself
    const int call = on ? line_->setRtsCalls++ : line_->clrRtsCalls++;
    if (call == (on ? line_->script.rtsSetFailsAt : line_->script.rtsClrFailsAt))
      return Fail(error);
    line_->rts = on;
    return 0;
  }
  std::shared_ptr<Line> line_;
};

class ProbeTest : public searchtest::SearchFixture {
 protected:
  static constexpr const char* kPort = "vx3-scripted";

  void SetUp() override {
    SearchFixture::SetUp();
    Timing().probeWindowMs.store(800);
  }
  void TearDown() override {
    UnregisterVirtualPort(kPort);
    SearchFixture::TearDown();
  }

  std::shared_ptr<Line> Attach(const Script& script) {
    auto line = std::make_shared<Line>(script);
    RegisterVirtualPort(kPort, [line] { return std::make_unique<ScriptedBackend>(line); });
    return line;
  }

  // Runs one probe to its end (bounded: a probe that hangs fails the test, not the suite).
  const char* Probe() {
    SearchThread probe(kPort);
    EXPECT_EQ(probe.Start(), 0);
    const auto start = std::chrono::steady_clock::now();
    while (!probe.IsFinished() && searchtest::MsSince(start) < 10000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(probe.IsFinished()) << "probe did not end";
    probe.Wait();
    return probe.FoundPort();
  }
};

TEST_F(ProbeTest, AnswersAt9600WithRtsFollowingCtsAndReleasesRtsOnTheFind) {
  // CTS on at call 10, off at 11, on at 12 ...; the byte comes with call 13.
  auto line = Attach(Script{-1, -1, -1, 13, 1, false});
  const char* found = Probe();
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, kPort);

  std::lock_guard<std::mutex> lock(line->mutex);
  EXPECT_EQ(line->settings.baudRate, 9600);
  EXPECT_EQ(line->settings.parity, PARITY_NONE);
  EXPECT_EQ(line->settings.dataBits, 8);
  EXPECT_EQ(line->settings.stopBits, 1);
  EXPECT_FALSE(line->settings.rtsCts);
  EXPECT_FALSE(line->settings.xonXoff);
  // Phase 1 keeps RTS asserted; in phase 2 each read sees RTS as the inverse of the CTS
  // read before it (call 9 reads CTS off, so RTS stays asserted at call 10).
  ASSERT_GE(line->rtsAtRead.size(), 14u);
  for (int call = 0; call <= kLastPhase1Call + 2; ++call) {
    EXPECT_TRUE(line->rtsAtRead[call]) << "call " << call;
  }
  EXPECT_FALSE(line->rtsAtRead[11]);
  EXPECT_TRUE(line->rtsAtRead[12]);
  EXPECT_FALSE(line->rtsAtRead[13]);
  EXPECT_FALSE(line->rts) << "RTS released after the answer";
  EXPECT_FALSE(line->open);
  EXPECT_EQ(line->lineStateCalls, 14) << "the first byte ends the probe";

  const std::string trace = Traced();
  EXPECT_TRUE(Contains(trace, "start thread for vx3-scripted\n"));
  EXPECT_TRUE(Contains(trace, "flags: 120\n"));
  EXPECT_TRUE(Contains(trace, "flags: 100\n"));
  EXPECT_TRUE(Contains(trace, "vx3-scripted toggled CTS 5\n"));
  EXPECT_TRUE(Contains(trace, "toggled CTS 5\n-_-_")) << trace;
  EXPECT_FALSE(Contains(trace, "timeout"));
}

struct FailureCase {
  const char* name;
  Script script;
  std::string trace;      // expected in the trace
  std::string errorText;  // expected on standard error, or empty
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class ProbeFailureTest : public ProbeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProbeFailureTest, EndsThatProbeWithoutAFind) {
  const FailureCase& c = GetParam();
  auto line = Attach(c.script);
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const char* found = Probe();
  const long long elapsed = searchtest::MsSince(start);
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(found, nullptr);
  EXPECT_LT(elapsed, 500) << "a failure ends the probe before its window";
  const std::string trace = Traced();
  EXPECT_TRUE(Contains(trace, c.trace)) << trace;
  if (c.errorText.empty()) {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_EQ(errors, c.errorText + ": " + std::strerror(EIO) + "\n");
    EXPECT_FALSE(Contains(trace, c.errorText)) << "standard error only";
  }
  std::lock_guard<std::mutex> lock(line->mutex);
  EXPECT_FALSE(line->open) << "port closed on the way out";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ProbeFailureTest,
    ::testing::Values(FailureCase{"RtsBeforePhase1", Script{0, -1, -1, -1, 0, false},
                                  "set RTS error on vx3-scripted\n", ""},
                      FailureCase{"LineStateInPhase1", Script{-1, -1, 3, -1, 0, false},
                                  "flags: ffffffff\nerror in __LINE__\n", ""},
                      FailureCase{"RtsBeforePhase2", Script{1, -1, -1, -1, 0, false},
                                  "error during SetLineState(RTS)\n", ""},
                      FailureCase{"LineStateInPhase2", Script{-1, -1, 12, -1, 0, false},
                                  "error during GetLineState()\n", ""},
                      FailureCase{"RtsReleaseInPhase2", Script{-1, 0, -1, -1, 0, false},
                                  "toggled CTS 5\nexit thread function\n",
                                  "error during ClrLineState(RTS)\n"},
                      FailureCase{"RtsAssertInPhase2", Script{2, -1, -1, -1, 0, false},
                                  "toggled CTS 5\n-exit thread function\n",
                                  "error during SetLineState(RTS)\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Phase 2 first discards one read of at most 8 bytes; whatever is left is the answer.
struct StaleCase {
  int waiting;
  bool found;
};

void PrintTo(const StaleCase& c, std::ostream* os) {
  *os << c.waiting << " waiting";
}

class ProbeStaleBytesTest : public ProbeTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(ProbeStaleBytesTest, DiscardsOnlyEightBytes) {
  Timing().probeWindowMs.store(300);
  auto line = Attach(Script{-1, -1, -1, kLastPhase1Call, GetParam().waiting, false});
  const char* found = Probe();
  EXPECT_EQ(found != nullptr, GetParam().found);
  if (GetParam().found) {
    std::lock_guard<std::mutex> lock(line->mutex);
    EXPECT_EQ(line->lineStateCalls, kLastPhase1Call + 2) << "answered by the first loop read";
  }
}

INSTANTIATE_TEST_SUITE_P(Waiting, ProbeStaleBytesTest,
                         ::testing::Values(StaleCase{8, false}, StaleCase{9, true},
                                           StaleCase{20, true}));

TEST_F(ProbeTest, CtsStuckOnCountsOnePhaseAndTimesOutAtTheWindow) {
  Timing().probeWindowMs.store(300);
  Attach(Script{-1, -1, -1, -1, 0, true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Probe(), nullptr);
  EXPECT_GE(searchtest::MsSince(start), 250);
  const std::string trace = Traced();
  const size_t toggled = trace.find("vx3-scripted toggled CTS 0\n");
  ASSERT_NE(toggled, std::string::npos) << trace;
  EXPECT_GT(trace.find("cts toggle timeout on vx3-scripted (count: 0\n"), toggled);
}

TEST_F(ProbeTest, ToggleCountMustExceedMinToggles) {
  // Five on-phases exceed the default of 1; a probe asking for more than 5 never answers.
  Attach(Script{-1, -1, -1, 13, 1, false});
  SearchThread probe(kPort);
  probe.minToggles = 5;
  ASSERT_EQ(probe.Start(), 0);
  probe.Wait();
  EXPECT_EQ(probe.FoundPort(), nullptr);
  EXPECT_TRUE(Contains(Traced(), "cts toggle timeout on vx3-scripted (count: 5\n"));
}

TEST_F(ProbeTest, TraceLevelsFollowTheDebugLevel) {
  // At level 1 only the search progress shows: no line samples, no thread life.
  SetDebugLevel(1);
  Attach(Script{-1, -1, -1, 13, 1, false});
  ASSERT_NE(Probe(), nullptr);
  const std::string trace = Traced();
  EXPECT_FALSE(Contains(trace, "flags:"));
  EXPECT_FALSE(Contains(trace, "start thread for"));
  EXPECT_EQ(trace, "vx3-scripted toggled CTS 5\n-_-_");
}

}  // namespace

// Whole updates against the simulated instrument, in-process.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/Language.h"
#include "serial/SerialPort.h"
#include "sim/Instrument.h"
#include "support/ProtocolFrames.h"
#include "support/ScratchDir.h"
#include "support/StatusRecorder.h"
#include "support/TapBackend.h"
#include "support/TraceCapture.h"
#include "transfer/Timing.h"
#include "transfer/UpdateThread.h"
#include "transfer/WallClock.h"

namespace {

using frames::Bytes;
using sim::Command;

constexpr const char* kPort = "transfer-test-line";

// Counts in seconds. Atomic because the frame hook moves it on from the worker thread, while SetUp
// sets it from the test's thread.
std::atomic<long long> fakeNow{1000};
long long FakeClock() {
  return fakeNow.load();
}

// Blocks count from 0, so FirstBlockUnanswered passes 0; the default of -1 names no particular
// block.
sim::ReplyRule Silent(Command command, int block = -1) {
  sim::ReplyRule rule;
  rule.command = command;
  rule.blockIndex = block;
  rule.silent = true;
  return rule;
}

// The reply is given as raw bytes, length and xor included, so that a test can also send one that
// is too short, too long or has a wrong xor.
sim::ReplyRule Answer(Command command, Bytes reply, int block = -1) {
  sim::ReplyRule rule;
  rule.command = command;
  rule.blockIndex = block;
  rule.reply = std::move(reply);
  return rule;
}

sim::ReplyRule Delay(Command command, int delayMs) {
  sim::ReplyRule rule;
  rule.command = command;
  rule.delayMs = delayMs;
  return rule;
}

sim::Config WithRules(std::vector<sim::ReplyRule> rules) {
  sim::Config config;
  config.rules = std::move(rules);
  return config;
}

// An instrument on a port of the test's own, an update file, and a worker reporting into a
// recorder. The port's tap lets a test look at the worker as each frame begins.
class UpdateRun : public ::testing::Test {
 protected:
  // ResetTiming comes first because it would undo the short limits set after it. The erase limit
  // has to stay well above the reply limit: LateErase answers after 700 ms, which must lie between
  // 300 and 1500. Language 1 selects the English texts, 2 the German ones.
  void SetUp() override {
    ResetTiming();
    Timing().replyTimeoutMs.store(300);
    Timing().eraseTimeoutMs.store(1500);
    Timing().startReplyMs.store(300);
    Timing().pauseMs.store(0);
    savedLanguage_ = languageIndex;
    languageIndex = 1;
    fakeNow.store(1000);
  }

  // The worker goes first: destroying it waits for its thread, which may still use the port, the
  // recorder, onFrame_ and the clock. After that nothing runs that could notice the port, the
  // timing or the language changing. registered_ is empty in tests that never call Attach.
  void TearDown() override {
    worker_.reset();
    if (!registered_.empty()) UnregisterVirtualPort(registered_);
    SetWallClock(nullptr);
    ResetTiming();
    languageIndex = savedLanguage_;
  }

  // The factory makes a fresh tap for each opening of the port, all of them over the same
  // instrument, so the test can still query it after the worker has closed the line. onFrame_ is
  // looked up as each frame begins, so it may be set after Attach, but must be set before Start
  // because the worker thread reads it without a lock. The factory captures this, so the port has
  // to be unregistered before the fixture dies.
  void Attach(sim::Config config = sim::Config(), const std::string& portName = kPort) {
    instrument_ = std::make_shared<sim::Instrument>(std::move(config));
    portName_ = portName;
    registered_ = portName;
    std::shared_ptr<sim::Instrument> instrument = instrument_;
    RegisterVirtualPort(portName, [this, instrument] {
      return std::make_unique<TapBackend>(sim::MakeInProcessBackend(instrument), [this](int frame) {
        if (onFrame_) onFrame_(frame);
      });
    });
  }

  // Takes the port from portName_, which Attach overwrites; a test that wants another name assigns
  // it after Attach. Returns void because ASSERT_EQ leaves the function without a value.
  void Start(const std::string& path, int rate = 115200) {
    worker_ = std::make_unique<UpdateThread>(&status_, path, portName_, rate);
    ASSERT_EQ(worker_->Start(), 0);
  }

  // Waits for the run to end on its own; the deadline only keeps a broken run from hanging.
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!worker_->IsFinished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(worker_->IsFinished()) << "the run did not end";
    return worker_->GetResult();
  }

  int Run(const Bytes& file, int rate = 115200) {
    Start(dir_.Write("fw.BIN", file), rate);
    return Finish();
  }

  std::vector<sim::Frame> Frames() const { return instrument_->FramesReceived(); }

  // Every byte the instrument received belongs to one of the frames it parsed.
  void ExpectNoStrayBytes() const {
    // Bytes that the instrument could not fit into a frame would make its raw count larger than
    // this sum.
    size_t inFrames = 0;
    for (const sim::Frame& frame : Frames()) inFrames += frame.bytes.size();
    EXPECT_EQ(instrument_->Received().size(), inFrames);
  }

  ScratchDir dir_;
  StatusRecorder status_;
  std::shared_ptr<sim::Instrument> instrument_;
  std::unique_ptr<UpdateThread> worker_;
  std::string portName_ = kPort;
  // Kept apart from portName_ because a test may point the worker at another port after Attach;
  // TearDown must still remove the one that was registered.
  std::string registered_;  // the virtual port to remove
  // Runs on the worker thread as the host begins frame n (0 is the set-baud-rate frame).
  std::function<void(int)> onFrame_;
  int savedLanguage_ = 1;
};

TEST_F(UpdateRun, TwoHundredBytesGoOnTheLineAsTheProtocolTableSays) {
  SetWallClock(FakeClock);
  Attach();
  const Bytes file = PatternBytes(200);
  ASSERT_EQ(Run(file), Ok);

  const Bytes block0 = frames::Block(0, file);
  const Bytes block1 = frames::Block(1, file);
  // Four bytes of header, 128 of data and one closing byte.
  ASSERT_EQ(block1.size(), 133u);
  // Block 0 took 128 of the 200 bytes, so 72 file bytes follow the header here and 128 - 72 = 56
  // bytes of 0xFF fill the rest.
  EXPECT_EQ(Bytes(block1.begin() + 4 + 72, block1.end() - 1), Bytes(56, 0xFF));
  // Just the first frame travels at 9600; the worker changes speed once it is answered. Its bytes
  // 00 01 C2 00 are 115200 with the high byte first, and C0 is the xor of the six bytes before it.
  const std::vector<sim::Frame> expected = {
      {{0x07, 0x04, 0x00, 0x01, 0xC2, 0x00, 0xC0}, 9600},
      {{0x03, 0x13, 0x10}, 115200},
      {block0, 115200},
      {block1, 115200},
      {{0x03, 0x16, 0x15}, 115200},
      {{0x03, 0x15, 0x16}, 115200},
      {{0x03, 0x03, 0x00}, 115200},
  };
  EXPECT_EQ(frames::Describe(Frames()), frames::Describe(expected));
  ExpectNoStrayBytes();
  EXPECT_EQ(instrument_->Image(), frames::PaddedImage(file));
  EXPECT_TRUE(instrument_->Started());
  EXPECT_EQ(worker_->GetProgress(), 100);
  // The first character of each text is its routing character. The clock stands still at 1000, so
  // no estimate appears between the steps and the total is zero.
  EXPECT_EQ(status_.Texts(),
            (std::vector<std::string>{"3Set transfer rate", "0transfer-test-line 115200 1N8",
                                      "3Erase flash memory", "3transfer data", "3write checksum",
                                      "3test checksum", "3start vx3", "3all data transfered",
                                      "200:00:00 total"}));
}

// 256 is exactly two blocks, so 0x17 occurs twice; a third block holding nothing but 0xFF would
// show up both in the commands and in the image.
TEST_F(UpdateRun, AFileOfWholeBlocksGetsNoPaddingBlock) {
  Attach();
  const Bytes file = PatternBytes(256);
  ASSERT_EQ(Run(file), Ok);
  EXPECT_EQ(frames::Commands(Frames()), (Bytes{0x04, 0x13, 0x17, 0x17, 0x16, 0x15, 0x03}));
  EXPECT_EQ(instrument_->Image(), file);
}

TEST_F(UpdateRun, AnEmptyFileErasesAndChecksButSendsNoBlock) {
  Attach();
  std::vector<int> progress;  // as each frame begins
  // Runs on the worker thread, but the vector is read after Run has seen the worker finish, so it
  // needs no lock. worker_ is already set by then, because Start assigns it before it starts the
  // thread.
  onFrame_ = [&](int) { progress.push_back(worker_->GetProgress()); };
  ASSERT_EQ(Run({}), Ok);
  EXPECT_EQ(frames::Commands(Frames()), (Bytes{0x04, 0x13, 0x16, 0x15, 0x03}));
  EXPECT_EQ(progress, (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(worker_->GetProgress(), 0);
  const std::vector<std::string> times = status_.Texts('2');
  // The one text routed with '2' has to be the total; a file without blocks gives nothing to base
  // an estimate on.
  ASSERT_EQ(times.size(), 1u) << "an estimate was posted";
  EXPECT_NE(times[0].find(" total"), std::string::npos);
}

// A 1000-byte file with a clock that the tap moves on as block frames begin: the progress
// after each accepted block, and the estimates, at most one per new second.
struct EstimateCase {
  const char* name;
  std::vector<int> secondsAtBlock;  // added to the clock as block n's frame begins
  std::vector<std::string> estimates;
  std::string total;
};

// Without this, gtest would print a failing parameter as a dump of its bytes.
void PrintTo(const EstimateCase& c, std::ostream* os) {
  *os << c.name;
}

class ThousandBytes : public UpdateRun, public ::testing::WithParamInterface<EstimateCase> {};

// Progress is sampled as a frame begins, so an entry shows the state after the previous block: 128
// of 1000 bytes give 12, 256 give 25, 896 give 89, each rounded down. The third zero belongs to
// block 0. Padding does not count, so the 104 file bytes of the last block bring it to exactly
// 100.
TEST_P(ThousandBytes, ReportProgressAndEstimatesAfterEachAcceptedBlock) {
  SetWallClock(FakeClock);
  Attach();
  std::vector<int> progress;
  onFrame_ = [&](int frame) {
    progress.push_back(worker_->GetProgress());
    // Frames 0 and 1 set the rate and erase, so block 0 is frame 2. The frames after block 7 fall
    // outside the range and leave the clock alone.
    const int block = frame - 2;  // after set baud rate and erase
    if (block >= 0 && block < 8) fakeNow += GetParam().secondsAtBlock[static_cast<size_t>(block)];
  };
  const Bytes file = PatternBytes(1000);
  ASSERT_EQ(Run(file), Ok);

  // Frames: set baud, erase, blocks 0..7, write checksum, test checksum, start.
  EXPECT_EQ(progress, (std::vector<int>{0, 0, 0, 12, 25, 38, 51, 64, 76, 89, 100, 100, 100}));
  const std::vector<sim::Frame> line = Frames();
  ASSERT_EQ(line.size(), 13u);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(line[2 + n].bytes, frames::Block(static_cast<uint16_t>(n), file)) << "block " << n;
  }
  // Frame 9 is block 7, which holds the file from byte 896 on.
  const Bytes& last = line[9].bytes;
  EXPECT_EQ(Bytes(last.begin() + 4, last.begin() + 4 + 104), Bytes(file.begin() + 896, file.end()));
  EXPECT_EQ(Bytes(last.begin() + 4 + 104, last.end() - 1), Bytes(24, 0xFF));

  std::vector<std::string> times = status_.Texts('2');
  ASSERT_FALSE(times.empty());
  // The total shares the routing character '2' with the estimates and comes last, so it is taken
  // off before the rest is compared.
  EXPECT_EQ(times.back(), GetParam().total);
  times.pop_back();
  EXPECT_EQ(times, GetParam().estimates);
}

// The estimates match elapsed seconds times remaining bytes over sent bytes, rounded down. With a
// second per block, block 0 gives 1 * 872 / 128 = 6 and block 1 gives 2 * 744 / 256 = 5. In
// OneJump the clock first moves at block 3, giving 2 * 488 / 512 = 1; the later blocks see the
// same second and post nothing.
INSTANTIATE_TEST_SUITE_P(
    Clocks, ThousandBytes,
    ::testing::Values(
        EstimateCase{"ASecondPerBlock",
                     {1, 1, 1, 1, 1, 1, 1, 1},
                     {"200:00:06", "200:00:05", "200:00:04", "200:00:03", "200:00:02", "200:00:01",
                      "200:00:00", "200:00:00"},
                     "200:00:08 total"},
        EstimateCase{"OneJump", {0, 0, 0, 2, 0, 0, 0, 0}, {"200:00:01"}, "200:00:02 total"},
        EstimateCase{"UnderASecond", {0, 0, 0, 0, 0, 0, 0, 0}, {}, "200:00:00 total"}),
    [](const ::testing::TestParamInfo<EstimateCase>& info) {
      // gtest takes this as part of the test's name, so it has to be unique in the suite and free
      // of spaces and punctuation.
      return std::string(info.param.name);
    });

// Every way a run can fail, in both languages: the result, the last text, and what reached
// the instrument (nothing after the failing command).
enum class FileKind { Good, Missing, TooLong };

struct FailureCase {
  const char* name;
  std::vector<sim::ReplyRule> rules;
  FileKind file;
  // False sends the worker to a port that does not exist; the instrument is attached even then, so
  // the test can check that nothing reached it.
  bool attached;
  int result;
  const char* english;
  const char* german;
  // The command byte of each frame received, the failing command included, since the instrument
  // gets that frame before it refuses or stays silent.
  Bytes commands;
  bool portLine;  // the run got past the baud-rate switch
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

// kFailures copies these two while the globals are initialised, in the order of their definition,
// so they must stay above it.
const Bytes kUpToBlocks = {0x04, 0x13};
const Bytes kAllBlocks = {0x04, 0x13, 0x17, 0x17};  // 200 bytes: two blocks

// Takes head by value, so the shared constants stay as they are: Then(kUpToBlocks, {0x17}) gives
// 04 13 17.
Bytes Then(Bytes head, std::initializer_list<uint8_t> tail) {
  head.insert(head.end(), tail);
  return head;
}

// The rows record how strict each step is. Setting the rate and sending a block need status 0x05,
// so 0x13 ends the run there. Erase, both checksum steps and start fail on 0x14 or silence, while
// kSuccesses shows them passing with 0x13. A reply of the wrong length fails where it is tried:
// two or four bytes for the rate, two for erase and start. The rows for a missing and an overlong
// file expect no commands, so the file must be checked before the first frame goes out.
const FailureCase kFailures[] = {
    {"PortCannotOpen",
     {},
     FileKind::Good,
     false,
     PortOpenFailed,
     "3cannot open given port",
     "3Kann ser. Port nicht öffnen",
     {},
     false},
    {"FileMissing",
     {},
     FileKind::Missing,
     true,
     FileOpenFailed,
     "3open fails",
     "3Kann Datei nicht öffnen",
     {},
     false},
    {"FileTooLong",
     {},
     FileKind::TooLong,
     true,
     FileLengthFailed,
     "3file length fails",
     "3ungültige Datei",
     {},
     false},
    {"BaudUnanswered",
     {Silent(Command::SetBaud)},
     FileKind::Good,
     true,
     BaudSwitchFailed,
     "3cannot switch baudrate",
     "3Baudrate nicht umschaltbar",
     {0x04},
     false},
    {"BaudRefused",
     {Answer(Command::SetBaud, {0x03, 0x14, 0x17})},
     FileKind::Good,
     true,
     BaudSwitchFailed,
     "3cannot switch baudrate",
     "3Baudrate nicht umschaltbar",
     {0x04},
     false},
    {"BaudOtherStatus",
     {Answer(Command::SetBaud, {0x03, 0x13, 0x10})},
     FileKind::Good,
     true,
     BaudSwitchFailed,
     "3cannot switch baudrate",
     "3Baudrate nicht umschaltbar",
     {0x04},
     false},
    {"BaudFourBytes",
     {Answer(Command::SetBaud, {0x03, 0x05, 0x06, 0x00})},
     FileKind::Good,
     true,
     BaudSwitchFailed,
     "3cannot switch baudrate",
     "3Baudrate nicht umschaltbar",
     {0x04},
     false},
    {"BaudTwoBytes",
     {Answer(Command::SetBaud, {0x03, 0x05})},
     FileKind::Good,
     true,
     BaudSwitchFailed,
     "3cannot switch baudrate",
     "3Baudrate nicht umschaltbar",
     {0x04},
     false},
    {"EraseUnanswered",
     {Silent(Command::Erase)},
     FileKind::Good,
     true,
     TransferFailed,
     "3erase flash failed",
     "3Löschen fehlgeschlagen",
     kUpToBlocks,
     true},
    {"EraseRefused",
     {Answer(Command::Erase, {0x03, 0x14, 0x17})},
     FileKind::Good,
     true,
     TransferFailed,
     "3erase flash failed",
     "3Löschen fehlgeschlagen",
     kUpToBlocks,
     true},
    {"EraseTwoBytes",
     {Answer(Command::Erase, {0x03, 0x05})},
     FileKind::Good,
     true,
     TransferFailed,
     "3erase flash failed",
     "3Löschen fehlgeschlagen",
     kUpToBlocks,
     true},
    {"FirstBlockUnanswered",
     {Silent(Command::Block, 0)},
     FileKind::Good,
     true,
     TransferFailed,
     "3data transfer interrupted",
     "3Datenübertragung unterbrochen",
     Then(kUpToBlocks, {0x17}),
     true},
    {"SecondBlockRefused",
     {Answer(Command::Block, {0x03, 0x14, 0x17}, 1)},
     FileKind::Good,
     true,
     TransferFailed,
     "3data transfer interrupted",
     "3Datenübertragung unterbrochen",
     kAllBlocks,
     true},
    {"BlockOtherStatus",
     {Answer(Command::Block, {0x03, 0x13, 0x10}, 0)},
     FileKind::Good,
     true,
     TransferFailed,
     "3data transfer interrupted",
     "3Datenübertragung unterbrochen",
     Then(kUpToBlocks, {0x17}),
     true},
    {"WriteChecksumUnanswered",
     {Silent(Command::WriteChecksum)},
     FileKind::Good,
     true,
     ChecksumFailed,
     "3checksum error",
     "3Checksummen Fehler",
     Then(kAllBlocks, {0x16}),
     true},
    {"WriteChecksumRefused",
     {Answer(Command::WriteChecksum, {0x03, 0x14, 0x17})},
     FileKind::Good,
     true,
     ChecksumFailed,
     "3checksum error",
     "3Checksummen Fehler",
     Then(kAllBlocks, {0x16}),
     true},
    {"TestChecksumUnanswered",
     {Silent(Command::TestChecksum)},
     FileKind::Good,
     true,
     ChecksumFailed,
     "3checksum test failed",
     "3Checksumme fehlerhaft",
     Then(kAllBlocks, {0x16, 0x15}),
     true},
    {"TestChecksumRefused",
     {Answer(Command::TestChecksum, {0x03, 0x14, 0x17})},
     FileKind::Good,
     true,
     ChecksumFailed,
     "3checksum test failed",
     "3Checksumme fehlerhaft",
     Then(kAllBlocks, {0x16, 0x15}),
     true},
    {"StartUnanswered",
     {Silent(Command::Start)},
     FileKind::Good,
     true,
     StartFailed,
     "3start failed",
     "3Start fehlerhaft",
     Then(kAllBlocks, {0x16, 0x15, 0x03}),
     true},
    {"StartRefused",
     {Answer(Command::Start, {0x03, 0x14, 0x17})},
     FileKind::Good,
     true,
     StartFailed,
     "3start failed",
     "3Start fehlerhaft",
     Then(kAllBlocks, {0x16, 0x15, 0x03}),
     true},
    {"StartTwoBytes",
     {Answer(Command::Start, {0x03, 0x05})},
     FileKind::Good,
     true,
     StartFailed,
     "3start failed",
     "3Start fehlerhaft",
     Then(kAllBlocks, {0x16, 0x15, 0x03}),
     true},
};

// Pairs each failure with a language index, so every row of kFailures runs twice.
class Failures : public UpdateRun,
                 public ::testing::WithParamInterface<std::tuple<FailureCase, int>> {};

TEST_P(Failures, EndTheRunAtTheFailingStep) {
  const FailureCase& c = std::get<0>(GetParam());
  // Set before Start, so that the whole run sees one language; TearDown puts the old value back.
  languageIndex = std::get<1>(GetParam());
  Attach(WithRules(c.rules));
  // Has to follow Attach, which sets portName_ itself. registered_ keeps the virtual port's name
  // for TearDown.
  if (!c.attached) portName_ = dir_.Path() + "/no-such-port";
  std::string path = dir_.Write("fw.BIN", PatternBytes(200));
  if (c.file == FileKind::Missing) path = dir_.Path() + "/absent.BIN";
  // Stretches the 200-byte file to 65536 * 128 + 1 bytes, one more than the block numbers can
  // cover.
  if (c.file == FileKind::TooLong) std::filesystem::resize_file(path, 8388609);

  Start(path);
  EXPECT_EQ(Finish(), c.result);
  // The failure text must be the last one, so a failed run posts no total time after it.
  EXPECT_EQ(status_.Last(), languageIndex == 2 ? c.german : c.english);
  EXPECT_EQ(frames::Commands(Frames()), c.commands);
  ExpectNoStrayBytes();
  EXPECT_EQ(status_.Texts('0').size(), c.portLine ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, Failures,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<FailureCase, int>>& info) {
                           // The language suffix keeps the two runs of a row apart, as in
                           // FileMissingGerman and FileMissingEnglish.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == 2 ? "German" : "English");
                         });

// Replies that are not the accepted status, where only a refusal fails, and replies in time.
struct SuccessCase {
  const char* name;
  sim::Config config;
};

sim::Config LateErase() {
  sim::Config config;
  // SetUp sets those limits to 300 and 1500 ms. A worker that waited for the erase only as long as
  // for other replies would give up before this answer.
  config.eraseTimeMs = 700;  // beyond the reply timeout, inside the erase limit
  return config;
}

// The counterpart to kFailures: status 0x13 is let through by erase, both checksum steps and
// start. In ReplyXorIgnored the closing byte is 0x00 although 0x03 xor 0x05 is 0x06, and the run
// still completes.
const SuccessCase kSuccesses[] = {
    {"EraseReplyLateButInTime", LateErase()},
    {"EraseOtherStatus", WithRules({Answer(Command::Erase, {0x03, 0x13, 0x10})})},
    {"WriteChecksumOtherStatus", WithRules({Answer(Command::WriteChecksum, {0x03, 0x13, 0x10})})},
    {"TestChecksumOtherStatus", WithRules({Answer(Command::TestChecksum, {0x03, 0x13, 0x10})})},
    {"StartOtherStatus", WithRules({Answer(Command::Start, {0x03, 0x13, 0x10})})},
    {"ReplyXorIgnored", WithRules({Answer(Command::SetBaud, {0x03, 0x05, 0x00}),
                                   Answer(Command::Block, {0x03, 0x05, 0x00})})},
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
  *os << c.name;
}

class Successes : public UpdateRun, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(Successes, CompleteTheUpdate) {
  Attach(GetParam().config);
  const Bytes file = PatternBytes(200);
  EXPECT_EQ(Run(file), Ok);
  // Only the routing character is compared, because the real clock is in use and the total may
  // vary.
  EXPECT_EQ(status_.Last().substr(0, 1), "2");
  // The unusual replies must not change what the host sends: no repeated or skipped frame.
  EXPECT_EQ(frames::Describe(Frames()), frames::Describe(frames::SuccessfulUpdate(file, 115200)));
}

INSTANTIATE_TEST_SUITE_P(Replies, Successes, ::testing::ValuesIn(kSuccesses),
                         [](const ::testing::TestParamInfo<SuccessCase>& info) {
                           return std::string(info.param.name);
                         });

// The count is traced even though a reply of two bytes makes the start fail; the next test does
// the same with a complete reply of three.
TEST_F(UpdateRun, TracesTheBytesOfTheStartReply) {
  TraceCapture trace(5);
  Attach(WithRules({Answer(Command::Start, {0x03, 0x05})}));
  EXPECT_EQ(Run(PatternBytes(10)), StartFailed);
  EXPECT_NE(trace.Text().find("2 bytes received\n"), std::string::npos) << trace.Text();
}

TEST_F(UpdateRun, TracesAWholeStartReply) {
  TraceCapture trace(5);
  Attach();
  EXPECT_EQ(Run(PatternBytes(10)), Ok);
  EXPECT_NE(trace.Text().find("3 bytes received\n"), std::string::npos) << trace.Text();
}

TEST_F(UpdateRun, AStopDuringTheEraseTakesEffectBeforeTheFirstBlock) {
  TraceCapture trace(4);
  sim::Config config;
  // Longer than the 300 ms reply limit but within the erase limit, so the erase itself succeeds
  // and the run ends because of the stop.
  config.eraseTimeMs = 500;
  Attach(config);
  Start(dir_.Write("fw.BIN", PatternBytes(1000)));
  // Waiting for this text makes sure that the stop arrives while the erase is under way and not
  // before the run has begun.
  ASSERT_TRUE(status_.WaitFor("3Erase flash memory", 10000));
  // Asks the run to stop and returns once it has ended, so the result and the texts can be read
  // straight away.
  worker_->Wait();
  EXPECT_EQ(worker_->GetResult(), TransferFailed);
  const std::vector<std::string> texts = status_.Texts();
  ASSERT_GE(texts.size(), 2u);
  // The stop does not cut the wait for the erase short: the run still reaches the transfer step,
  // announces it, and gives up before sending block 0.
  EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
            (std::vector<std::string>{"3transfer data", "3data transfer interrupted"}));
  EXPECT_EQ(frames::Commands(Frames()), kUpToBlocks);
  // worker_ still exists at this point, so the line has to be traced as the run is stopped, not by
  // the destructor.
  EXPECT_NE(trace.Text().find("thread destroyed\n"), std::string::npos);
}

// With 2 ms added per block, the 512 blocks take at least about a second. Progress reaches 2 after
// 11 blocks, as 1408 of 65536 bytes are 2.1 percent, so most of the file is still to come when the
// stop arrives.
TEST_F(UpdateRun, AStopDuringTheBlocksEndsTheRunWithinABlock) {
  Attach(WithRules({Delay(Command::Block, 2)}));
  Start(dir_.Write("fw.BIN", PatternBytes(512 * 128)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (worker_->GetProgress() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop also ends at its deadline, so this tells a slow or stuck run from one that got far
  // enough.
  ASSERT_GE(worker_->GetProgress(), 2);
  const auto stop = std::chrono::steady_clock::now();
  worker_->Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(2));
  EXPECT_EQ(worker_->GetResult(), TransferFailed);
  EXPECT_EQ(status_.Last(), "3data transfer interrupted");
  const Bytes commands = frames::Commands(Frames());
  ASSERT_GT(commands.size(), 2u);
  // Two commands precede the blocks; fewer than 512 after them shows that the transfer was cut off
  // and did not simply complete.
  EXPECT_LT(commands.size(), 2u + 512u);
  EXPECT_EQ(commands.back(), 0x17) << "something was sent after the stop";
  ExpectNoStrayBytes();
}

TEST_F(UpdateRun, DestroyingARunningWorkerWaitsForItsRun) {
  sim::Config config;
  config.eraseTimeMs = 300;
  Attach(config);
  Start(dir_.Write("fw.BIN", PatternBytes(1000)));
  ASSERT_TRUE(status_.WaitFor("3Erase flash memory", 10000));
  // The recorder and the instrument are read right after this without any further wait, which
  // holds only if the destructor returns after the thread has ended.
  worker_.reset();
  EXPECT_EQ(status_.Last(), "3data transfer interrupted");
  EXPECT_EQ(frames::Commands(Frames()), kUpToBlocks);
}

TEST_F(UpdateRun, ALineDroppedMidTransferEndsTheRun) {
  sim::Config config;
  config.dropLineAtBlock = 3;
  Attach(config);
  EXPECT_EQ(Run(PatternBytes(1000)), TransferFailed);
  EXPECT_EQ(status_.Last(), "3data transfer interrupted");
  const Bytes commands = frames::Commands(Frames());
  // Set baud rate, erase and at most blocks 0 to 3. The bound is an upper one, so it does not
  // matter whether the frame during which the line drops is still recorded.
  EXPECT_LE(commands.size(), 2u + 4u);
  // 0x16 writes the checksum, which must not follow an incomplete transfer.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x16), 0);
}

// A clock that jumps 75 s as the last state text is posted.
class TotalTime : public UpdateRun, public ::testing::WithParamInterface<int> {};

TEST_P(TotalTime, IsPostedLastInTheRunsLanguage) {
  languageIndex = GetParam();
  SetWallClock(FakeClock);
  // The clock stands still until this text, so no estimate is posted and the total is exactly 75
  // s, or 00:01:15. It also pins the order: the worker must read the clock for the total after
  // posting this text. The strings must match the worker's spelling exactly, or the clock never
  // moves.
  status_.OnText([](const std::string& text) {
    if (text == "3all data transfered" || text == "3alle Daten übertragen") fakeNow += 75;
  });
  Attach();
  ASSERT_EQ(Run(PatternBytes(200)), Ok);
  if (GetParam() == 2) {
    EXPECT_EQ(status_.Texts(), (std::vector<std::string>{
                                   "3Setze Übertragungsrate", "0transfer-test-line 115200 1N8",
                                   "3Lösche VX3 Firmware", "3Daten werden übertragen",
                                   "3Checksumme schreiben", "3Checksumme testen", "3Starte vx3",
                                   "3alle Daten übertragen", "200:01:15 insg."}));
  } else {
    EXPECT_EQ(status_.Last(), "200:01:15 total");
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TotalTime, ::testing::Values(1, 2));

TEST_F(UpdateRun, PortLineNamesThePortAndTheNewRate) {
  // The name is lower case to show that the port line repeats it as given.
  Attach(sim::Config(), "com3");
  const Bytes file = PatternBytes(200);
  ASSERT_EQ(Run(file, 57600), Ok);
  EXPECT_EQ(status_.Texts('0'), (std::vector<std::string>{"0com3 57600 1N8"}));
  EXPECT_EQ(frames::Describe(Frames()), frames::Describe(frames::SuccessfulUpdate(file, 57600)));
  // 57600 is 0xE100, so the rate bytes are 00 00 E1 00, and the closing xor becomes E2.
  EXPECT_EQ(Frames().front().bytes, (Bytes{0x07, 0x04, 0x00, 0x00, 0xE1, 0x00, 0xE2}));
}

TEST_F(UpdateRun, WorksWithoutAnOwner) {
  Attach();
  // Built by hand because the fixture's Start always passes the recorder as the owner.
  worker_ = std::make_unique<UpdateThread>(nullptr, dir_.Write("fw.BIN", PatternBytes(200)),
                                           portName_, 115200);
  // The length of the text is returned even with no owner to receive it.
  EXPECT_EQ(worker_->PostStatus("3x"), 2);
  ASSERT_EQ(worker_->Start(), 0);
  EXPECT_EQ(Finish(), Ok);
  EXPECT_TRUE(instrument_->Started());
}

TEST_F(UpdateRun, PostStatusCopiesTheTextWithItsRoutingCharacter) {
  UpdateThread worker(&status_, "unused.BIN", kPort, 115200);
  char text[] = "200:00:07";
  // One routing character and the eight of "00:00:07".
  EXPECT_EQ(worker.PostStatus(text), 9);
  // The new text is also nine characters long, so it fits the buffer exactly. If the recorder had
  // been handed the caller's buffer and not a copy, it would now show this text.
  std::strcpy(text, "3changed!");
  EXPECT_EQ(status_.Texts(), (std::vector<std::string>{"200:00:07"}));
}

TEST_F(UpdateRun, KeepsTheSystemReasonWhyThePortDidNotOpen) {
  // Without Attach there is no instrument, so this test must not call Frames(), and TearDown finds
  // no port to remove.
  portName_ = dir_.Path() + "/no-such-port";
  Start(dir_.Write("fw.BIN", PatternBytes(10)));
  EXPECT_EQ(Finish(), PortOpenFailed);
  // The error is read after the run has ended, so the worker must keep it beyond the failed
  // opening.
  EXPECT_NE(worker_->PortError(), 0);
}

}  // namespace

// The simulated instrument alone, driven through its in-process backend as a host would.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Instrument.h"
#include "support/ProtocolFrames.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A host on one backend of the instrument.
class Host {
 public:
  // Opens the backend at once but only stores the result, since some tests expect the open to
  // fail. An ASSERT could not stand here anyway: it returns from the function, which a constructor
  // does not allow.
  explicit Host(std::shared_ptr<sim::Instrument> instrument, int baud = 9600)
      : backend_(sim::MakeInProcessBackend(std::move(instrument))) {
    LineSettings settings;
    settings.baudRate = baud;
    openResult_ = backend_->Open("test", settings, &error_);
  }
  int OpenResult() const { return openResult_; }
  SerialBackend& Backend() { return *backend_; }

  // The backend must take the whole frame in one call. A failed ASSERT leaves only this method, so
  // the calling test runs on after it.
  void Send(const Bytes& bytes) {
    ASSERT_EQ(
        backend_->WriteSome(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &error_),
        static_cast<int>(bytes.size()));
  }
  // Up to n bytes within ms, waking on data as a polite reader does.
  Bytes Receive(size_t n, int ms) {
    // Reads before it looks at the clock, so ms = 0 still makes one attempt and returns what is
    // already there. It takes no more than n bytes, and the rest stays for the next call. The
    // buffer limits n to 256, which is just what ReceiveAll asks for. A failed read ends the loop
    // with the bytes collected so far.
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n) {
      char buf[256];
      const int r = backend_->Read(buf, n - got.size(), &error_);
      if (r < 0) break;
      got.insert(got.end(), buf, buf + r);
      if (got.size() >= n) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      backend_->WaitReadable(static_cast<int>(left < 1 ? 1 : left));
    }
    return got;
  }
  // Whatever comes within ms, however much.
  Bytes ReceiveAll(int ms) { return Receive(256, ms); }
  // Reads three bytes, the length of the usual replies. A longer reply set by a rule leaves its
  // remaining bytes for the next read, and silence costs the full ms and gives an empty result.
  Bytes Exchange(const Bytes& frame, int ms = 1000) {
    Send(frame);
    return Receive(3, ms);
  }
  // Changes the host's side only. The instrument changes its own rate when it accepts a set-baud
  // frame, so a test has to do both, the frame first.
  void SetBaud(int baud) { ASSERT_EQ(backend_->SetBaudRate(baud, &error_), 0); }

 private:
  std::unique_ptr<SerialBackend> backend_;
  int error_ = 0;
  // Stays at -1, the value of a failed open, until the constructor has tried.
  int openResult_ = -1;
};

// Takes the config by value, so a test can go on to alter its own copy and build a second
// instrument from it.
std::shared_ptr<sim::Instrument> MakeInstrument(sim::Config config = sim::Config()) {
  return std::make_shared<sim::Instrument>(std::move(config));
}

// Walks through an update in the order the instrument demands: rate, erase, blocks from 0 up,
// checksum written, checksum tested, start. Afterwards it compares the image, the frames and the
// single bytes that the instrument recorded.
TEST(SimProtocol, WholeUpdateIsAnsweredAtTheRightRatesAndKeptInTheImage) {
  sim::Config config;
  config.eraseTimeMs = 150;
  auto instrument = MakeInstrument(config);
  Host host(instrument);
  ASSERT_EQ(host.OpenResult(), 0);

  EXPECT_EQ(host.Exchange(frames::SetBaud(115200)), frames::kAccepted);
  EXPECT_EQ(instrument->BaudRate(), 115200);
  // Only now may the host switch: the reply to the set-baud frame came at 9600, while the
  // instrument already listens at 115200.
  host.SetBaud(115200);

  // The clock starts before the frame is sent, so the measured time cannot come out shorter than
  // the erase itself.
  const auto eraseSent = Clock::now();
  host.Send(frames::Erase());
  // With a limit of 0 this is a single read, made well inside the 150 ms of the erase, so nothing
  // may have arrived yet.
  EXPECT_TRUE(host.Receive(3, 0).empty()) << "the erase takes its time";
  EXPECT_EQ(host.Receive(3, 2000), frames::kAccepted);
  EXPECT_GE(Clock::now() - eraseSent, std::chrono::milliseconds(150));

  EXPECT_EQ(host.Exchange(frames::CountingBlock(0, 0x10)), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::CountingBlock(1, 0x90)), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::WriteChecksum()), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::TestChecksum()), frames::kAccepted);
  EXPECT_FALSE(instrument->Started());
  EXPECT_EQ(host.Exchange(frames::Start()), frames::kAccepted);
  EXPECT_TRUE(instrument->Started());

  Bytes expectedImage;
  for (int i = 0; i < 128; ++i) expectedImage.push_back(static_cast<uint8_t>(0x10 + i));
  // The cast wraps the second block past 0xFF: 0x90 + 111 is 0xFF, 0x90 + 112 becomes 0x00, and
  // the block ends at 0x0F.
  for (int i = 0; i < 128; ++i) expectedImage.push_back(static_cast<uint8_t>(0x90 + i));
  EXPECT_EQ(instrument->Image(), expectedImage);

  // This vector has the same name as the namespace of the frame builders. frames::Erase() below
  // still finds the namespace, because a name in front of :: is looked up among namespaces and
  // types only.
  const std::vector<sim::Frame> frames = instrument->FramesReceived();
  ASSERT_EQ(frames.size(), 7u);
  // Byte 0 is the length of the whole frame, 7, and byte 1 the command. The rate follows with its
  // high byte first: 0x0001C200 is 115200. The last byte is the XOR of those before it: 07 ^ 04 ^
  // 00 ^ 01 ^ C2 ^ 00 = C0.
  EXPECT_EQ(frames[0].bytes, (Bytes{0x07, 0x04, 0x00, 0x01, 0xC2, 0x00, 0xC0}));
  EXPECT_EQ(frames[0].baud, 9600);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].baud, 115200) << i;
  EXPECT_EQ(frames[1].bytes, frames::Erase());
  EXPECT_EQ(frames[6].bytes, frames::Start());

  const std::vector<sim::ReceivedByte> received = instrument->Received();
  // The terms are the frame lengths in the order sent: set baud 7, erase 3, two blocks of 133,
  // then write checksum, test checksum and start with 3 each, 285 bytes in all.
  ASSERT_EQ(received.size(), 7u + 3 + 133 + 133 + 3 + 3 + 3);
  for (const sim::ReceivedByte& b : received) EXPECT_FALSE(b.garbled);
  // Byte 6 is the last of the set-baud frame and byte 7 the first of the erase, so the change of
  // rate falls exactly between the two frames.
  EXPECT_EQ(received[6].baud, 9600);
  EXPECT_EQ(received[7].baud, 115200);
}

TEST(SimProtocol, BadBlocksAreRefusedAndNotKept) {
  auto instrument = MakeInstrument();
  Host host(instrument);
  ASSERT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);

  Bytes badXor = frames::CountingBlock(0, 0x20);
  // Flipping one bit of the last byte breaks the XOR over the frame and leaves its length and data
  // intact.
  badXor.back() ^= 0x01;
  EXPECT_EQ(host.Exchange(badXor), frames::kRefused);
  // The refused block 0 did not count, so the instrument still waits for number 0 and turns down a
  // well-formed block 1.
  EXPECT_EQ(host.Exchange(frames::CountingBlock(1, 0x20)), frames::kRefused)
      << "block 1 before block 0";
  EXPECT_TRUE(instrument->Image().empty());

  EXPECT_EQ(host.Exchange(frames::CountingBlock(0, 0x20)), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::CountingBlock(0, 0x30)), frames::kRefused) << "block 0 twice";
  EXPECT_EQ(host.Exchange(frames::CountingBlock(2, 0x30)), frames::kRefused) << "block 1 skipped";
  // After block 0 the next number due is 1. The refused blocks 0 and 2 did not move it, so block 1
  // still fits.
  EXPECT_EQ(host.Exchange(frames::CountingBlock(1, 0x40)), frames::kAccepted);
  const Bytes image = instrument->Image();
  ASSERT_EQ(image.size(), 256u);
  // Still 0x20 and not 0x30: the repeated block 0 did not overwrite the first one.
  EXPECT_EQ(image[0], 0x20);
  EXPECT_EQ(image[128], 0x40);

  // An erase starts the numbering and the image afresh.
  EXPECT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);
  EXPECT_TRUE(instrument->Image().empty());
  EXPECT_EQ(host.Exchange(frames::CountingBlock(0, 0x50)), frames::kAccepted);
}

TEST(SimProtocol, RefusesWhatItCannotDo) {
  auto instrument = MakeInstrument();
  Host host(instrument);
  // The frame is well formed, but the instrument does not take this rate, and a refusal must leave
  // its own rate as it was.
  EXPECT_EQ(host.Exchange(frames::SetBaud(230400)), frames::kRefused);
  EXPECT_EQ(instrument->BaudRate(), 9600);
  // The command carries two bytes of rate where a full one has four.
  EXPECT_EQ(host.Exchange(frames::Frame({0x04, 0x00, 0x01})), frames::kRefused) << "a short rate";
  EXPECT_EQ(host.Exchange(frames::Frame({0x42})), frames::kRefused) << "an unknown command";
  EXPECT_EQ(host.Exchange(frames::TestChecksum()), frames::kRefused) << "no checksum written yet";
  // Writing a checksum is accepted even before an erase or a block. The test command passes only
  // while the image is the one the checksum was written for, so the erase and block that follow
  // make it fail.
  ASSERT_EQ(host.Exchange(frames::WriteChecksum()), frames::kAccepted);
  ASSERT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);
  ASSERT_EQ(host.Exchange(frames::CountingBlock(0, 0x01)), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::TestChecksum()), frames::kRefused) << "the image changed since";
}

// The instrument starts at 9600 and the host speaks at 19200. The bytes still arrive and are
// recorded, but they are marked as garbled and never form a frame, so there is no reply, not even
// a refusal.
TEST(SimProtocol, BytesAtAnotherRateGetNoAnswer) {
  auto instrument = MakeInstrument();
  Host host(instrument, 19200);
  host.Send(frames::SetBaud(115200));
  // ReceiveAll waits out its full time when nothing comes, so the 100 ms also give the instrument
  // time to deal with the bytes before its records are read.
  EXPECT_TRUE(host.ReceiveAll(100).empty());
  EXPECT_TRUE(instrument->FramesReceived().empty());
  EXPECT_EQ(instrument->BaudRate(), 9600);
  const std::vector<sim::ReceivedByte> received = instrument->Received();
  ASSERT_EQ(received.size(), 7u);
  for (const sim::ReceivedByte& b : received) {
    EXPECT_TRUE(b.garbled);
    EXPECT_EQ(b.baud, 19200);
  }
  // Byte 1 of a frame is the command, 0x04 for set baud. Value holds the byte as the host sent it,
  // and the garbled flag alone tells that it was not understood.
  EXPECT_EQ(received[1].value, 0x04) << "the record keeps what was sent";

  // Back at the instrument's rate it understands again.
  host.SetBaud(9600);
  // This frame is understood although garbled bytes came before it, so they were not kept as the
  // beginning of a frame. The instrument goes to 57600 while the host stays at 9600.
  EXPECT_EQ(host.Exchange(frames::SetBaud(57600)), frames::kAccepted);
  // A host still at 9600 now speaks past it.
  host.Send(frames::Erase());
  EXPECT_TRUE(host.ReceiveAll(100).empty());
}

TEST(SimProtocol, AReplyReadAtAnotherRateArrivesGarbled) {
  sim::Config config;
  // The values of a rule are the command, the block number (-1 where no single block is meant),
  // whether to stay silent, the reply bytes and the delay in ms. An empty reply without silence
  // keeps the usual answer, so this rule only holds it back by 50 ms, long enough for the host to
  // change its rate first.
  config.rules.push_back({sim::Command::SetBaud, -1, false, {}, 50});
  auto instrument = MakeInstrument(config);
  Host host(instrument);
  host.Send(frames::SetBaud(115200));
  host.SetBaud(115200);  // too early: the reply is still to come at 9600
  const Bytes reply = host.Receive(3, 1000);
  // The wrong rate spoils the values but not the count: three bytes still arrive.
  EXPECT_EQ(reply.size(), 3u);
  EXPECT_NE(reply, frames::kAccepted);
}

TEST(SimProtocol, AHalfFrameIsDroppedAfterSilence) {
  auto instrument = MakeInstrument();
  Host host(instrument);
  const Bytes frame = frames::SetBaud(57600);
  // Sends 3 of the 7 bytes. If the instrument kept them, the first 4 bytes of the next frame would
  // be taken as the end of this one, and neither would be understood.
  host.Send(Bytes(frame.begin(), frame.begin() + 3));
  EXPECT_TRUE(host.ReceiveAll(120).empty());
  EXPECT_EQ(host.Exchange(frame), frames::kAccepted);
  // The dropped half leaves no trace among the frames, which hold whole ones only.
  ASSERT_EQ(instrument->FramesReceived().size(), 1u);
  EXPECT_EQ(instrument->FramesReceived()[0].bytes, frame);
}

// One rule together with the frame it is tried on. An empty expected reply means that silence is
// expected.
struct RuleCase {
  const char* name;
  sim::ReplyRule rule;
  Bytes frame;  // sent after an erase and a block 0
  Bytes expected;
  // Read only when the frame is a block; the other cases hold false, and nothing checks it.
  bool blockKept;  // for a block frame: whether it went into the image
};

// GoogleTest finds this function by the type of its argument and prints the name for a failing
// case; without it the raw bytes of the struct would be shown.
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class SimRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SimRules, AnswerAsTheRuleSays) {
  const RuleCase& c = GetParam();
  sim::Config config;
  config.rules.push_back(c.rule);
  auto instrument = MakeInstrument(config);
  Host host(instrument);
  // The replies to the erase and to block 0 are read but not compared, because a rule for the
  // erase changes the first one too. The limit of 300 ms outlasts the 200 ms delay of LateErase,
  // so no old reply is left to be mistaken for the one under test.
  host.Send(frames::Erase());
  host.Receive(3, 300);
  host.Send(frames::CountingBlock(0, 0x00));
  host.Receive(3, 300);

  const auto sent = Clock::now();
  host.Send(c.frame);
  if (c.expected.empty()) {
    EXPECT_TRUE(host.ReceiveAll(100).empty());
  } else {
    // Asks for exactly the expected length, since replies here have two to four bytes, and then
    // listens for 20 ms more so that surplus bytes show.
    EXPECT_EQ(host.Receive(c.expected.size(), 1000 + c.rule.delayMs), c.expected);
    EXPECT_TRUE(host.ReceiveAll(20).empty()) << "nothing after the reply";
  }
  if (c.rule.delayMs > 0) {
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(c.rule.delayMs));
  }
  // 0x17 in byte 1 marks a block frame. Block 0 is in the image already, so its size is 256 if
  // block 1 was kept and 128 if not.
  if (c.frame[1] == 0x17) {
    EXPECT_EQ(instrument->Image().size(), c.blockKept ? 256u : 128u);
  }
}

// A rule that refuses block 1 also keeps it out of the image, whereas a silent one lets the block
// in and drops only the answer. A rule for block 5 leaves block 1 alone. The names become parts of
// test names, so they must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimRules,
    ::testing::Values(RuleCase{"SilentBaud",
                               {sim::Command::SetBaud, -1, true, {}, 0},
                               frames::SetBaud(115200),
                               {},
                               false},
                      RuleCase{"RefusedBaud",
                               {sim::Command::SetBaud, -1, false, frames::kRefused, 0},
                               frames::SetBaud(115200),
                               frames::kRefused,
                               false},
                      RuleCase{"FourByteBaud",
                               {sim::Command::SetBaud, -1, false, {0x03, 0x05, 0x06, 0x00}, 0},
                               frames::SetBaud(115200),
                               Bytes{0x03, 0x05, 0x06, 0x00},
                               false},
                      RuleCase{"OtherEraseReply",
                               {sim::Command::Erase, -1, false, {0x03, 0x13, 0x10}, 0},
                               frames::Erase(),
                               Bytes{0x03, 0x13, 0x10},
                               false},
                      RuleCase{"LateErase",
                               {sim::Command::Erase, -1, false, {}, 200},
                               frames::Erase(),
                               frames::kAccepted,
                               false},
                      RuleCase{"RefusedSecondBlock",
                               {sim::Command::Block, 1, false, frames::kRefused, 0},
                               frames::CountingBlock(1, 0x80),
                               frames::kRefused,
                               false},
                      RuleCase{"SilentSecondBlock",
                               {sim::Command::Block, 1, true, {}, 0},
                               frames::CountingBlock(1, 0x80),
                               {},
                               true},
                      RuleCase{"RuleForAnotherBlockOnly",
                               {sim::Command::Block, 5, false, frames::kRefused, 0},
                               frames::CountingBlock(1, 0x80),
                               frames::kAccepted,
                               true},
                      RuleCase{"RefusedWriteChecksum",
                               {sim::Command::WriteChecksum, -1, false, frames::kRefused, 0},
                               frames::WriteChecksum(),
                               frames::kRefused,
                               false},
                      RuleCase{"SilentTestChecksum",
                               {sim::Command::TestChecksum, -1, true, {}, 0},
                               frames::TestChecksum(),
                               {},
                               false},
                      RuleCase{"TwoByteStart",
                               {sim::Command::Start, -1, false, {0x03, 0x05}, 0},
                               frames::Start(),
                               Bytes{0x03, 0x05},
                               false},
                      RuleCase{"LateStart",
                               {sim::Command::Start, -1, false, {}, 120},
                               frames::Start(),
                               frames::kAccepted,
                               false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Runs the same set-baud frame under two replies. Four bytes that are not the refusal leave the
// command in force, so the rate goes to 57600; with the refusal as reply the command is not
// carried out either, and the rate stays at 9600.
TEST(SimProtocol, ARuleChangesOnlyTheAnswerUnlessItRefuses) {
  sim::Config config;
  config.rules.push_back({sim::Command::SetBaud, -1, false, {0x03, 0x05, 0x06, 0x00}, 0});
  auto switched = MakeInstrument(config);
  Host a(switched);
  a.Send(frames::SetBaud(57600));
  // Gives the instrument time to handle the frame before its rate is read; the reply itself does
  // not matter here.
  a.ReceiveAll(50);
  EXPECT_EQ(switched->BaudRate(), 57600);

  config.rules[0].reply = frames::kRefused;
  auto kept = MakeInstrument(config);
  Host b(kept);
  b.Send(frames::SetBaud(57600));
  b.ReceiveAll(50);
  EXPECT_EQ(kept->BaudRate(), 9600);
}

TEST(SimProtocol, ADroppedLineFailsEveryCall) {
  sim::Config config;
  // Blocks before number 1 pass as usual, so the line fails in the middle of an update that is
  // already under way.
  config.dropLineAtBlock = 1;
  auto instrument = MakeInstrument(config);
  Host host(instrument);
  ASSERT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);
  ASSERT_EQ(host.Exchange(frames::CountingBlock(0, 0)), frames::kAccepted);
  const Bytes block1 = frames::CountingBlock(1, 0);
  SerialBackend& port = host.Backend();
  int error = 0;
  // The frame leaves the host; the line is gone before it arrives.
  EXPECT_EQ(port.WriteSome(reinterpret_cast<const char*>(block1.data()), block1.size(), &error),
            static_cast<int>(block1.size()));

  const auto before = Clock::now();
  // With 5000 ms allowed, returning in under 2 s shows that the lost line ended the wait and not
  // the time limit.
  port.WaitReadable(5000);
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2)) << "a dead line wakes a waiter";

  char buf[8];
  struct Call {
    const char* name;
    int result;
  };
  // Each entry clears error and then makes its call. The entries of a braced list are evaluated
  // from first to last, so the calls run in the order shown, and the loop below only compares the
  // stored results.
  const Call calls[] = {
      {"Read", (error = 0, port.Read(buf, sizeof buf, &error))},
      {"WriteSome", (error = 0, port.WriteSome(buf, 1, &error))},
      {"SetBaudRate", (error = 0, port.SetBaudRate(9600, &error))},
      {"SetLineState", (error = 0, port.SetLineState(LINE_RTS, &error))},
      {"ClrLineState", (error = 0, port.ClrLineState(LINE_RTS, &error))},
      {"GetLineState", (error = 0, port.GetLineState(&error))},
  };
  for (const Call& call : calls) EXPECT_EQ(call.result, -1) << call.name;
  error = 0;
  // The table keeps no error codes, so one call is repeated to check that the code is EIO.
  EXPECT_EQ(port.Read(buf, sizeof buf, &error), -1);
  EXPECT_EQ(error, EIO);

  EXPECT_TRUE(instrument->LineDropped());
  // The two frames are the erase and block 0, and the image holds the 128 bytes of that block.
  EXPECT_EQ(instrument->FramesReceived().size(), 2u) << "block 1 never arrived";
  EXPECT_EQ(instrument->Image().size(), 128u);

  // Closing first frees the instrument, which serves one host at a time. The failed open below is
  // then due to the lost line and not to this host.
  host.Backend().Close();
  Host again(instrument);
  EXPECT_EQ(again.OpenResult(), -1) << "the adapter is gone";
}

TEST(SimProtocol, OneHostAtATime) {
  auto instrument = MakeInstrument();
  Host first(instrument);
  ASSERT_EQ(first.OpenResult(), 0);
  Host second(instrument);
  EXPECT_EQ(second.OpenResult(), -1);
  // The Host object lives on, so it is Close on its backend, not its destruction, that lets the
  // third host in.
  first.Backend().Close();
  Host third(instrument);
  EXPECT_EQ(third.OpenResult(), 0);
}

TEST(SimProtocol, PacedRepliesTakeTheLinesOwnTime) {
  sim::Config config;
  config.paced = true;
  auto instrument = MakeInstrument(config);
  Host host(instrument);
  // The erase is finished before the clock starts, so that only the block and its reply are
  // measured.
  ASSERT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);
  // 133 bytes out and 3 back at 9600: 136 x 10 bit times = 141.7 ms.
  const auto start = Clock::now();
  host.Send(frames::CountingBlock(0, 0));
  EXPECT_TRUE(host.Receive(3, 0).empty());
  EXPECT_EQ(host.Receive(3, 2000), frames::kAccepted);
  const auto took = Clock::now() - start;
  // The bound lies just under the computed 141.67 ms, and the upper one well under the 2000 ms
  // that Receive may wait. Together they show that the reply came neither early nor at the end of
  // the wait.
  EXPECT_GE(took, std::chrono::microseconds(141600));
  EXPECT_LT(took, std::chrono::milliseconds(1500)) << "the waiter woke on the reply";
}

TEST(SimProtocol, WaitReadableKeepsItsDeadline) {
  auto instrument = MakeInstrument();
  Host host(instrument);
  const auto start = Clock::now();
  // Nothing was sent, so no data can end the wait before its 30 ms are over.
  host.Backend().WaitReadable(30);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(30));
  EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST(SimProtocol, AWaiterWakesOnAReplyToAnotherThreadsWrite) {
  auto instrument = MakeInstrument();
  Host host(instrument);
  // The reader thread writes this and the test reads it only after join, so it needs no lock.
  std::chrono::steady_clock::duration waited{};
  std::thread reader([&] {
    const auto start = Clock::now();
    host.Backend().WaitReadable(5000);
    waited = Clock::now() - start;
  });
  // Gives the reader time to be inside WaitReadable before the write. Should it start later, it
  // finds the reply there already and the test still passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  host.Send(frames::Erase());
  reader.join();
  EXPECT_LT(waited, std::chrono::seconds(2));
  // Waiting took nothing from the stream, so the reply can still be read in full.
  EXPECT_EQ(host.Receive(3, 100), frames::kAccepted);
}

// The faults a demo selects by name, each seen where an update would meet it.
struct NamedFault {
  const char* name;
  // Counts from 0: set baud is 0, erase 1, the blocks 2 to 5, write checksum 6, test checksum 7
  // and start 8. The value 4 therefore stands for block 2.
  size_t failingStep;  // in set baud, erase, blocks 0..3, write checksum, test checksum, start
  // Empty where the step met silence or a lost line.
  Bytes reply;         // what that step got
};

void PrintTo(const NamedFault& c, std::ostream* os) {
  *os << c.name;
}

class SimNamedFaults : public ::testing::TestWithParam<NamedFault> {};

TEST_P(SimNamedFaults, TheUpdateMeetsItWhereTheNameSays) {
  const NamedFault& c = GetParam();
  sim::Config config;
  // A misspelt name stops the test here; otherwise it would run without a fault and fail further
  // down for a less obvious reason.
  ASSERT_TRUE(sim::AddFaultByName(c.name, &config));
  auto instrument = MakeInstrument(config);
  Host host(instrument);
  // The set-baud frame asks for the rate already in use, so the host need not change its own
  // between the steps.
  const std::vector<Bytes> steps = {frames::SetBaud(9600),
                                    frames::Erase(),
                                    frames::CountingBlock(0, 0),
                                    frames::CountingBlock(1, 0),
                                    frames::CountingBlock(2, 0),
                                    frames::CountingBlock(3, 0),
                                    frames::WriteChecksum(),
                                    frames::TestChecksum(),
                                    frames::Start()};
  size_t step = 0;
  Bytes reply;
  // Stops at the first reply that is not the accepted one. If none fails, step ends at 9, which
  // matches no case. On a silent step Exchange returns empty after 200 ms; on a dropped line its
  // read fails and the result is empty as well.
  for (; step < steps.size(); ++step) {
    reply = host.Exchange(steps[step], 200);
    if (reply != frames::kAccepted) break;
  }
  EXPECT_EQ(step, c.failingStep);
  EXPECT_EQ(reply, c.reply);
}

// refuse-checksum fails at step 7, so the checksum is still written without complaint and the
// refusal comes when it is tested.
INSTANTIATE_TEST_SUITE_P(Demo, SimNamedFaults,
                         ::testing::Values(NamedFault{"refuse-baud", 0, frames::kRefused},
                                           NamedFault{"silent-baud", 0, {}},
                                           NamedFault{"refuse-erase", 1, frames::kRefused},
                                           NamedFault{"refuse-block", 4, frames::kRefused},
                                           NamedFault{"silent-block", 4, {}},
                                           NamedFault{"drop-line", 4, {}},
                                           NamedFault{"refuse-checksum", 7, frames::kRefused},
                                           NamedFault{"refuse-start", 8, frames::kRefused}),
                         [](const ::testing::TestParamInfo<NamedFault>& info) {
                           // GoogleTest does not allow hyphens in test names, so refuse-baud
                           // becomes refuse_baud. The fault itself is still looked up by the name
                           // with the hyphen.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

TEST(SimFaultNames, AnUnknownNameChangesNothing) {
  sim::Config config;
  EXPECT_FALSE(sim::AddFaultByName("refuse-everything", &config));
  EXPECT_TRUE(config.rules.empty());
  // -1 is the default and names no block, so the line would stay up.
  EXPECT_EQ(config.dropLineAtBlock, -1);
}

}  // namespace

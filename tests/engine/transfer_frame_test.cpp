/*
 * Checks how command frames are built and how replies are read and judged. The first half calls
 * BuildFrame and CheckReply on bytes in memory; the second runs SendFrame and ReadReply through a
 * SerialPort on top of a ScriptedBackend. Test and backend share one ScriptedLine: the test queues
 * reply bytes there before it reads and looks up the written bytes after it sends. The backend
 * must be registered under its name before the port is opened.
 */
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial/SerialPort.h"
#include "transfer/Frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives an empty vector when BuildFrame refuses with a negative result. The buffer of 300 has room
// for the longest frame, 255 bytes.
Bytes Build(const Bytes& payload) {
  uint8_t out[300];
  const int n = BuildFrame(payload.data(), static_cast<int>(payload.size()), out);
  return n < 0 ? Bytes() : Bytes(out, out + n);
}

struct FrameCase {
  const char* name;
  Bytes payload;
  Bytes frame;
};

class FrameBytes : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameBytes, AreLengthPayloadAndXor) {
  EXPECT_EQ(Build(GetParam().payload), GetParam().frame);
}

// The first byte counts itself, the payload and the XOR: one payload byte gives 03, five give 07.
// The last byte is the XOR of all before it, so 03 13 is closed by 10. The rate in the SetBaud
// payloads stands high byte first: 01 C2 00 is 115200.
INSTANTIATE_TEST_SUITE_P(Commands, FrameBytes,
                         ::testing::Values(FrameCase{"SetBaud115200",
                                                     {0x04, 0x00, 0x01, 0xC2, 0x00},
                                                     {0x07, 0x04, 0x00, 0x01, 0xC2, 0x00, 0xC0}},
                                           FrameCase{"SetBaud57600",
                                                     {0x04, 0x00, 0x00, 0xE1, 0x00},
                                                     {0x07, 0x04, 0x00, 0x00, 0xE1, 0x00, 0xE2}},
                                           FrameCase{"Erase", {0x13}, {0x03, 0x13, 0x10}},
                                           FrameCase{"WriteChecksum", {0x16}, {0x03, 0x16, 0x15}},
                                           FrameCase{"TestChecksum", {0x15}, {0x03, 0x15, 0x16}},
                                           FrameCase{"Start", {0x03}, {0x03, 0x03, 0x00}}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           // GoogleTest makes this part of the test's name, so it must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(FrameBytes, BlockFrameIs133BytesClosedByTheXorOfAll) {
  // 3 bytes here and 128 of data make 131; length byte and XOR bring the frame to 133, which is
  // 0x85.
  Bytes payload = {0x17, 0x01, 0x02};
  for (int i = 0; i < 128; ++i) payload.push_back(static_cast<uint8_t>(i));
  const Bytes frame = Build(payload);
  ASSERT_EQ(frame.size(), 133u);
  EXPECT_EQ(frame[0], 0x85);
  EXPECT_EQ(Bytes(frame.begin() + 1, frame.end() - 1), payload);
  // 0..127 XOR to 0, so the XOR is that of 85 17 01 02.
  EXPECT_EQ(frame.back(), 0x85 ^ 0x17 ^ 0x01 ^ 0x02);
}

// The length byte counts two more than the payload, so 253 gives 255, the most one byte can hold,
// and 254 must be refused.
TEST(FrameBytes, TakesAtMost253PayloadBytes) {
  EXPECT_EQ(Build(Bytes(253, 0x11)).size(), 255u);
  EXPECT_EQ(Build(Bytes(253, 0x11)).front(), 0xFF);
  EXPECT_TRUE(Build(Bytes(254, 0x11)).empty());
}

struct ReplyCase {
  Bytes reply;
  int status;
  int result;
};

class CheckReplyCases : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CheckReplyCases, LooksAtLengthAndStatusOnly) {
  EXPECT_EQ(CheckReply(GetParam().reply.data(), 3, GetParam().status), GetParam().result);
}

// The second row passes with 00 where the XOR would be 06, so the closing byte plays no part in
// the result. The sixth has a matching XOR but status 13 instead of 14 and gives -1.
INSTANTIATE_TEST_SUITE_P(Replies, CheckReplyCases,
                         ::testing::Values(ReplyCase{{0x03, 0x05, 0x06}, kStatusAccepted, 0},
                                           ReplyCase{{0x03, 0x05, 0x00}, kStatusAccepted, 0},
                                           ReplyCase{{0x03, 0x14, 0x17}, kStatusAccepted, -1},
                                           ReplyCase{{0x04, 0x05, 0x06}, kStatusAccepted, -1},
                                           ReplyCase{{0x03, 0x14, 0x17}, kStatusRefused, 0},
                                           ReplyCase{{0x03, 0x13, 0x10}, kStatusRefused, -1},
                                           ReplyCase{{0x05, 0x14, 0x17}, kStatusRefused, -1}));

// A line that keeps what is written and hands out what the test put in, with a switch that
// makes it take no byte at all.
struct ScriptedLine {
  std::mutex mutex;
  Bytes written;
  std::deque<uint8_t> toRead;
  bool refuseWrites = false;
};

class ScriptedBackend : public SerialBackend {
 public:
  explicit ScriptedBackend(std::shared_ptr<ScriptedLine> line) : line_(std::move(line)) {}
  int Open(const std::string&, const LineSettings&, int*) override { return 0; }
  void Close() override {}
  int SetBaudRate(int, int*) override { return 0; }
  // Hands out at most n bytes and does not wait for more; an empty queue gives 0, not an error.
  int Read(char* buf, size_t n, int*) override {
    std::lock_guard<std::mutex> lock(line_->mutex);
    size_t i = 0;
    for (; i < n && !line_->toRead.empty(); ++i) {
      buf[i] = static_cast<char>(line_->toRead.front());
      line_->toRead.pop_front();
    }
    return static_cast<int>(i);
  }
  int WriteSome(const char* buf, size_t n, int*) override {
    std::lock_guard<std::mutex> lock(line_->mutex);
    // Reports no byte taken rather than an error, which leaves the sender's timer to end the
    // attempt.
    if (line_->refuseWrites) return 0;
    line_->written.insert(line_->written.end(), buf, buf + n);
    return static_cast<int>(n);
  }
  // Sleeps the full time even when bytes are queued; it does not wake a reader early.
  void WaitReadable(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void WaitWritable(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  int SetLineState(int, int*) override { return 0; }
  int ClrLineState(int, int*) override { return 0; }
  int GetLineState(int*) override { return 0; }

 private:
  std::shared_ptr<ScriptedLine> line_;
};

class FrameOnPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory captures the shared pointer by value, so backend and test work on the same line,
    // which lives as long as either holds it.
    RegisterVirtualPort(kName, [line = line_] { return std::make_unique<ScriptedBackend>(line); });
    ASSERT_EQ(port_.Open(kName), 0);
  }
  void TearDown() override {
    port_.Close();
    // The next test registers the same name again with a line of its own.
    UnregisterVirtualPort(kName);
  }
  void WillReceive(const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(line_->mutex);
    line_->toRead.insert(line_->toRead.end(), bytes.begin(), bytes.end());
  }
  Bytes Written() {
    std::lock_guard<std::mutex> lock(line_->mutex);
    return line_->written;
  }
  static long long MsSince(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 begin)
        .count();
  }

  static constexpr const char* kName = "scripted-frame-line";
  std::shared_ptr<ScriptedLine> line_ = std::make_shared<ScriptedLine>();
  SerialPort port_;
};

TEST_F(FrameOnPort, SendFrameWritesTheWholeFrame) {
  const uint8_t erase = 0x13;
  EXPECT_EQ(SendFrame(port_, &erase, 1, 1000), 3);
  EXPECT_EQ(Written(), (Bytes{0x03, 0x13, 0x10}));
}

TEST_F(FrameOnPort, SendFrameRefusesAnOverlongPayloadAndSendsNothing) {
  const Bytes payload(254, 0x11);
  EXPECT_EQ(SendFrame(port_, payload.data(), 254, 1000), -1);
  EXPECT_TRUE(Written().empty());
}

TEST_F(FrameOnPort, SendFrameGivesUpWhenTheTimerExpires) {
  line_->refuseWrites = true;
  const uint8_t erase = 0x13;
  const auto begin = std::chrono::steady_clock::now();
  // The result counts the bytes written, so an expired timer gives 0, while a refused payload
  // gives -1.
  EXPECT_EQ(SendFrame(port_, &erase, 1, 50), 0);
  EXPECT_LT(MsSince(begin), 5000);
}

TEST_F(FrameOnPort, ReadReplyReturnsAsSoonAsTheBytesAreThere) {
  WillReceive({0x03, 0x05, 0x06, 0x99});
  uint8_t reply[256] = {};
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadReply(port_, reply, 3, 5000), 3);
  // Half the timeout, so a call that sat out all 5000 ms fails here. Three of the four queued
  // bytes satisfy the request.
  EXPECT_LT(MsSince(begin), 2500);
  EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0x03, 0x05, 0x06}));
}

TEST_F(FrameOnPort, ReadReplyForMoreThanArrivesWaitsTheWholeTimeout) {
  WillReceive({0x03, 0x05, 0x06});
  uint8_t reply[256] = {};
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadReply(port_, reply, 256, 150), 3);
  // Leaves 10 ms of slack below the 150 asked for, as sleeps and clock readings are not exact to
  // the millisecond.
  EXPECT_GE(MsSince(begin), 140);
}

TEST_F(FrameOnPort, ReadReplyOfASilentLineIsEmpty) {
  uint8_t reply[3] = {};
  EXPECT_EQ(ReadReply(port_, reply, 3, 30), 0);
}

}  // namespace

// The simulated instrument on a pseudo-terminal, reached by a plain host on the slave side.
// Pseudo-terminals are POSIX only.
#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "serial/SerialPort.h"
#include "serial/Timer.h"
#include "sim/Instrument.h"
#include "support/Exchange.h"
#include "support/ProtocolFrames.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// termios takes its own speed constants, which need not equal the plain numbers. A rate without a
// case here ends up as B115200, so a test that uses another one has to add it.
speed_t Speed(int baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 57600:
      return B57600;
    default:
      return B115200;
  }
}

// A host on the slave side with nothing but termios.
class TtyHost {
 public:
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process,
  // and O_NONBLOCK makes reads return at once, so that waiting is left to poll. If the open fails,
  // fd_ stays at -1 for IsOpen to report.
  explicit TtyHost(const std::string& path, int baud = 9600) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) SetBaud(baud);
  }
  ~TtyHost() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  void SetBaud(int baud) {
    // Raw mode turns off echo, line buffering and the translation of characters, any of which
    // would alter binary frames. TCSANOW applies the new rate at once, so call this only after the
    // reply at the old rate has been read.
    termios t;
    ASSERT_EQ(::tcgetattr(fd_, &t), 0);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, Speed(baud));
    ::cfsetospeed(&t, Speed(baud));
    ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &t), 0);
  }
  void Send(const Bytes& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  Bytes Receive(size_t n, int ms) {
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n) {
      // The deadline is checked before the read, so unlike Host::Receive in the protocol test a
      // limit of 0 reads nothing.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      // A timeout and an interrupted call both lead back to the deadline check, which decides
      // whether to go on.
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      uint8_t buf[256];
      const ssize_t r = ::read(fd_, buf, n - got.size());
      // Ends on a hang-up or an error and returns what has arrived until then.
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }
  Bytes Exchange(const Bytes& frame, int ms = 2000) {
    Send(frame);
    return Receive(3, ms);
  }

 private:
  int fd_ = -1;
};

TEST(SimPty, AWholeUpdateThroughThePty) {
  auto instrument = std::make_shared<sim::Instrument>();
  sim::PtyInstrument pty(instrument);
  // Start comes before SlavePath is used, and the host then opens that path like any serial
  // device.
  ASSERT_EQ(pty.Start(), 0);
  TtyHost host(pty.SlavePath());
  ASSERT_TRUE(host.IsOpen());

  EXPECT_EQ(host.Exchange(frames::SetBaud(115200)), frames::kAccepted);
  host.SetBaud(115200);
  EXPECT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::CountingBlock(0, 0x00)), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::CountingBlock(1, 0x80)), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::WriteChecksum()), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::TestChecksum()), frames::kAccepted);
  EXPECT_EQ(host.Exchange(frames::Start()), frames::kAccepted);
  EXPECT_TRUE(instrument->Started());

  const Bytes image = instrument->Image();
  ASSERT_EQ(image.size(), 256u);
  // The two blocks count from 0x00 and from 0x80, so together they run through all 256 values and
  // each byte equals its own index.
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], static_cast<uint8_t>(i)) << i;
  const std::vector<sim::Frame> frames = instrument->FramesReceived();
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames[0].baud, 9600);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].baud, 115200) << i;
}

TEST(SimPty, AHostAtAnotherRateGetsNoAnswer) {
  auto instrument = std::make_shared<sim::Instrument>();
  sim::PtyInstrument pty(instrument);
  ASSERT_EQ(pty.Start(), 0);
  // The host opens at 57600 while the instrument is at 9600. The recorded rate shows that the
  // instrument sees the speed set on the slave side and judges the bytes by it.
  TtyHost host(pty.SlavePath(), 57600);
  host.Send(frames::SetBaud(115200));
  EXPECT_TRUE(host.Receive(3, 150).empty());
  const std::vector<sim::ReceivedByte> received = instrument->Received();
  ASSERT_EQ(received.size(), 7u);
  EXPECT_TRUE(received[0].garbled);
  EXPECT_EQ(received[0].baud, 57600);
}

TEST(SimPty, PacedBlocksTakeTheLinesTime) {
  sim::Config config;
  config.paced = true;
  auto instrument = std::make_shared<sim::Instrument>(config);
  sim::PtyInstrument pty(instrument);
  ASSERT_EQ(pty.Start(), 0);
  TtyHost host(pty.SlavePath());
  // Going to 115200 first keeps the ten blocks short: at 9600 each would take about 142 ms instead
  // of 12.
  ASSERT_EQ(host.Exchange(frames::SetBaud(115200)), frames::kAccepted);
  host.SetBaud(115200);
  ASSERT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);
  const int blocks = 10;
  const auto start = Clock::now();
  for (int i = 0; i < blocks; ++i)
    ASSERT_EQ(host.Exchange(frames::CountingBlock(i, 0)), frames::kAccepted) << i;
  // 136 bytes of 10 bits at 115200 per block.
  EXPECT_GE(Clock::now() - start, std::chrono::microseconds(11805 * blocks));
}

TEST(SimPty, ADroppedLineHangsUpTheHostsSide) {
  sim::Config config;
  // Block 0 passes and the line drops at block 1, after the update has begun.
  config.dropLineAtBlock = 1;
  auto instrument = std::make_shared<sim::Instrument>(config);
  sim::PtyInstrument pty(instrument);
  ASSERT_EQ(pty.Start(), 0);
  TtyHost host(pty.SlavePath());
  ASSERT_EQ(host.Exchange(frames::Erase()), frames::kAccepted);
  ASSERT_EQ(host.Exchange(frames::CountingBlock(0, 0)), frames::kAccepted);
  host.Send(frames::CountingBlock(1, 0));
  // The line is gone: the host sees a hang-up and no reply.
  pollfd p{host.Fd(), POLLIN, 0};
  // poll reports a hang-up or an error even though only POLLIN was asked for. Each call waits up
  // to 100 ms, and after 2 s the loop gives up so that a missing hang-up fails the test instead of
  // blocking it.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline && !(p.revents & (POLLHUP | POLLERR))) ::poll(&p, 1, 100);
  EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
  const Bytes one{0x03};
  // Writing must fail too, so a host that only sends also notices the loss.
  EXPECT_EQ(::write(host.Fd(), one.data(), 1), -1);
  EXPECT_TRUE(instrument->LineDropped());
}

TEST(SimPty, TheSerialLayersBackendReachesTheInstrumentOnAPty) {
  auto instrument = std::make_shared<sim::Instrument>();
  sim::PtyInstrument pty(instrument);
  ASSERT_EQ(pty.Start(), 0);
  SerialPort port;
  LineSettings settings;
  settings.baudRate = 9600;
  // Here the port is opened by the path of the device and not by a name registered in the process,
  // so the bytes pass through the operating system's terminal layer.
  ASSERT_EQ(port.Open(pty.SlavePath().c_str(), &settings), 0);
  EXPECT_EQ(Exchange(port, frames::SetBaud(115200)), frames::kAccepted);
  ASSERT_EQ(port.SetBaudRate(115200), 0);
  EXPECT_EQ(Exchange(port, frames::Erase()), frames::kAccepted);
  EXPECT_EQ(Exchange(port, frames::CountingBlock(0, 0x33)), frames::kAccepted);
  EXPECT_EQ(Exchange(port, frames::WriteChecksum()), frames::kAccepted);
  EXPECT_EQ(Exchange(port, frames::TestChecksum()), frames::kAccepted);
  EXPECT_EQ(Exchange(port, frames::Start()), frames::kAccepted);
  EXPECT_TRUE(instrument->Started());
  const std::vector<sim::Frame> frames = instrument->FramesReceived();
  // One block instead of two makes six frames. Frame 2 is that block, sent after the change of
  // rate.
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0].baud, 9600);
  EXPECT_EQ(frames[2].baud, 115200);
}

TEST(SimPty, StopsOnItsOwnWithoutAHost) {
  auto instrument = std::make_shared<sim::Instrument>();
  const auto start = Clock::now();
  {
    // Leaving this scope destroys the running instrument with no host ever connected. The time
    // limit covers starting and stopping, so a destructor that waits for a host would show up
    // here.
    sim::PtyInstrument pty(instrument);
    ASSERT_EQ(pty.Start(), 0);
    EXPECT_FALSE(pty.SlavePath().empty());
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace

#endif  // !_WIN32

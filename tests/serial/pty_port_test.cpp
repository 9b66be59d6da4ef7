// The POSIX backend behind the port facade, over pseudo-terminals.
#include <termios.h>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "serial/SerialPort.h"
#include "serial/Timer.h"
#include "serial/posix/PosixSerial.h"
#include "support/Pty.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut off and not rounded. The steady clock keeps changes of the system time
// out of the measurement.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Opens the facade on the slave side of a fresh pseudo-terminal, while the tests play the remote
// device on the master side. The pty is declared before the port, so the port is destroyed first.
class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on a port that never opened.
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(port.Open(pty.path().c_str()), 0) << "errno " << port.LastError();
  }

  // Reads the settings through the pty's own slave descriptor, so it shows what the device really
  // has, not what the facade believes.
  termios SlaveTermios() {
    termios t{};
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(tcgetattr(pty.slave(), &t), 0);
    return t;
  }

  // What a timed read-until does: clear the flag, start a timer, read, drop the timer.
  std::string TimedRead(size_t n, int ms, bool polite, std::atomic<int>* flagOut = nullptr) {
    std::atomic<int> flag{0};
    std::string buf(n, '\0');
    int got;
    {
      // The inner block ends the timer's life before the flag is read below, so a late expiry
      // cannot change the result after the read has finished.
      OneShotTimer timer(ms, flag);
      got = port.ReadUntil(&buf[0], n, &flag, polite);
    }
    // The flag is local to this call; the caller gets a copy to tell whether the count (0) or the
    // timer (1) ended the read.
    if (flagOut) flagOut->store(flag.load());
    EXPECT_GE(got, 0);
    // A failed read gives -1, which would become a huge size if converted, so it is turned into an
    // empty string.
    buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buf;
  }

  Pty pty;
  SerialPort port;
};

TEST_F(PtyPortTest, OpensRawAtTheDefaults) {
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.DeviceName(), pty.path());
  EXPECT_EQ(port.GetBaudRate(), 19200);
  EXPECT_EQ(pty.SlaveBaud(), 19200);
  termios t = SlaveTermios();
  // With canonical mode, echo, signals and translations off, every byte value passes unchanged in
  // both directions.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // With VMIN and VTIME both 0, a read returns at once with whatever is there. ReadUntil builds
  // its own waiting on top of that.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST_F(PtyPortTest, CloseReleasesTheDevice) {
  EXPECT_EQ(port.Close(), 0);
  EXPECT_FALSE(port.IsOpen());
  // Closing a closed port succeeds as well, so callers need not keep track.
  EXPECT_EQ(port.Close(), 0);
  SerialPort again;
  EXPECT_EQ(again.Open(pty.path().c_str()), 0) << "errno " << again.LastError();
}

TEST_F(PtyPortTest, DestructionReleasesTheDevice) {
  // The fixture's port holds the device, and a second open would be refused until it is released.
  port.Close();
  {
    SerialPort scoped;
    ASSERT_EQ(scoped.Open(pty.path().c_str()), 0);
  }
  EXPECT_EQ(port.Open(pty.path().c_str()), 0) << "errno " << port.LastError();
}

// An open port claims its device for itself. The refused attempt must not disturb the settings or
// the data of the first port, which is why bytes are sent through it afterwards.
TEST_F(PtyPortTest, SecondOpenIsRefusedAndTheFirstKeepsWorking) {
  SerialPort second;
  EXPECT_LT(second.Open(pty.path().c_str()), 0);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.LastError(), EBUSY);

  ASSERT_TRUE(pty.Write("ok"));
  EXPECT_EQ(TimedRead(2, 1000, true), "ok");
}

TEST_F(PtyPortTest, AcceptsEveryRate) {
  for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(port.SetBaudRate(rate), 0);
    EXPECT_EQ(port.GetBaudRate(), rate);
    // Compared on the device too, since the facade's own number would look right even if the rate
    // had never been set.
    EXPECT_EQ(pty.SlaveBaud(), rate);
  }
}

// The list mixes invalid numbers, a near miss such as 115201 and rates termios itself may know,
// such as 300. None may leave a trace, so the speeds and flags are compared with the copy taken
// before.
TEST_F(PtyPortTest, RefusesOtherRatesAndKeepsTheSettings) {
  ASSERT_EQ(port.SetBaudRate(115200), 0);
  const termios before = SlaveTermios();
  for (int rate : {0, -1, 300, 14400, 28800, 76800, 115201, 1000000, 2000000}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(port.SetBaudRate(rate), -1);
    EXPECT_EQ(port.LastError(), EINVAL);
    EXPECT_EQ(port.GetBaudRate(), 115200);
    termios now = SlaveTermios();
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before));
    EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&before));
    EXPECT_EQ(now.c_cflag, before.c_cflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
  }
}

TEST_F(PtyPortTest, ReadReturnsAtOnce) {
  char buf[16];
  auto start = Clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
  // A generous bound: it tells an immediate return from a blocking read without failing on a slow
  // machine.
  EXPECT_LT(MsSince(start), 500);

  ASSERT_TRUE(pty.Write("abc"));
  std::string got;
  start = Clock::now();
  // The bytes may arrive a little later or in pieces, so the reads are repeated until three have
  // come; the time limit prevents an endless loop.
  while (got.size() < 3 && MsSince(start) < 2000) {
    int n = port.Read(buf, sizeof buf);
    ASSERT_GE(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
}

// Ten bytes are waiting. The first read takes exactly 4 and leaves the other 6 for the second. The
// flag staying 0 shows that the count ended both reads, not the 5000 ms timer.
TEST_F(PtyPortTest, ReadUntilEndsAtTheCount) {
  for (bool polite : {true, false}) {
    SCOPED_TRACE(polite);
    ASSERT_TRUE(pty.Write("0123456789"));
    std::atomic<int> flag{0};
    EXPECT_EQ(TimedRead(4, 5000, polite, &flag), "0123");
    EXPECT_EQ(flag.load(), 0);
    EXPECT_EQ(TimedRead(6, 5000, polite, &flag), "456789");
    EXPECT_EQ(flag.load(), 0);
  }
}

TEST_F(PtyPortTest, ReadUntilEndsAtExpiryWithWhatCame) {
  for (bool polite : {true, false}) {
    SCOPED_TRACE(polite);
    ASSERT_TRUE(pty.Write("xy"));
    std::atomic<int> flag{0};
    // Two of five bytes arrive, so the timer has to end the read, and the partial result is
    // returned and not dropped.
    EXPECT_EQ(TimedRead(5, 300, polite, &flag), "xy");
    EXPECT_EQ(flag.load(), 1);
    // The next read finds nothing, so the earlier bytes are not handed out twice.
    EXPECT_EQ(TimedRead(3, 20, polite, &flag), "");
    EXPECT_EQ(flag.load(), 1);
  }
}

TEST_F(PtyPortTest, PoliteWaitWakesOnData) {
  std::thread peer([this] {
    // Gives the reader time to find the line empty and begin waiting before the data arrives.
    SleepMs(20);
    pty.Write("ack");
  });
  std::atomic<int> flag{0};
  auto start = Clock::now();
  EXPECT_EQ(TimedRead(3, 1000, true, &flag), "ack");
  long long ms = MsSince(start);
  // The thread must be joined before its object is destroyed, or the program terminates. The time
  // was taken before this, so the join does not count.
  peer.join();
  EXPECT_EQ(flag.load(), 0);
  // Well under the 1000 ms limit, so it was the data that ended the wait and not the timer.
  EXPECT_LT(ms, 500);
}

// When the other side is gone, the read must fail at once with EIO. The flag still being 0 shows
// that it did not sit out the timer first.
TEST_F(PtyPortTest, ReadUntilReportsALostLine) {
  pty.CloseMaster();
  std::atomic<int> flag{0};
  char buf[4];
  OneShotTimer timer(1000, flag);
  EXPECT_EQ(port.ReadUntil(buf, sizeof buf, &flag, true), -1);
  EXPECT_EQ(port.LastError(), EIO);
  EXPECT_EQ(flag.load(), 0);
}

TEST_F(PtyPortTest, WriteUntilSendsTheFrame) {
  std::string frame(133, '\0');
  // The product wraps at 256, so the frame contains control characters: byte 38 is 266, stored as
  // 10 (line feed), and byte 75 is 525, stored as 13 (carriage return). A line that translates
  // output would change them.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
  std::atomic<int> flag{0};
  OneShotTimer timer(1000, flag);
  EXPECT_EQ(port.WriteUntil(frame.data(), frame.size(), &flag), 133);
  EXPECT_EQ(pty.Read(frame.size(), 2000), frame);
}

TEST_F(PtyPortTest, WriteUntilStopsAtExpiryWhenNobodyReads) {
  // One mebibyte is far more than a pseudo-terminal buffers. As nobody reads, the line fills up,
  // the timer ends the call, and the count covers only the part that was taken.
  const std::string big(1 << 20, 'z');
  std::atomic<int> flag{0};
  OneShotTimer timer(100, flag);
  int put = port.WriteUntil(big.data(), big.size(), &flag);
  EXPECT_EQ(flag.load(), 1);
  EXPECT_GT(put, 0);
  EXPECT_LT(put, static_cast<int>(big.size()));
}

TEST_F(PtyPortTest, WriteReturnsWhenAllIsWritten) {
  ASSERT_EQ(port.SetBaudRate(921600), 0);
  std::string data(200000, '\0');
  // A period of 251 does not line up with buffer sizes that are powers of two, so a lost or
  // repeated block changes the contents.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  std::string received;
  // The reader has to run alongside, since the data does not fit into the terminal's buffer. The
  // string is used by this thread only after the join.
  std::thread peer([&] { received = pty.Read(data.size(), 10000); });
  EXPECT_EQ(port.Write(data.data(), data.size()), static_cast<int>(data.size()));
  peer.join();
  EXPECT_EQ(received, data);
}

// A pseudo-terminal has no modem lines, so these calls fail. The exact error number is left open,
// but it must be set, and reading and writing must work as before.
TEST_F(PtyPortTest, LineStatesOnAPtyAnswerMinusOneWithoutHarm) {
  EXPECT_EQ(port.SetLineState(LINE_DTR | LINE_RTS), -1);
  EXPECT_NE(port.LastError(), 0);
  EXPECT_EQ(port.ClrLineState(LINE_RTS), -1);
  EXPECT_EQ(port.GetLineState(), -1);
  EXPECT_NE(port.LastError(), 0);

  ASSERT_TRUE(pty.Write("still"));
  EXPECT_EQ(TimedRead(5, 1000, true), "still");
  EXPECT_EQ(port.Write("up", 2), 2);
  EXPECT_EQ(pty.Read(2, 2000), "up");
}

// Names all six settings in one call, so that a table row fits on one line.
LineSettings With(int baud, SerialParity parity, int data, int stop, bool rtsCts, bool xon) {
  LineSettings s;
  s.baudRate = baud;
  s.parity = parity;
  s.dataBits = data;
  s.stopBits = stop;
  s.rtsCts = rtsCts;
  s.xonXoff = xon;
  return s;
}

// Describes the expected flags: size is the exact character size, the Set masks must be on
// completely and the Clear masks off completely. Bits in neither mask are not checked.
struct SettingsCase {
  const char* name;
  LineSettings settings;
  tcflag_t size;
  tcflag_t cflagSet;
  tcflag_t cflagClear;
  tcflag_t iflagSet;
  tcflag_t iflagClear;
};

// One row per setting that differs from the defaults. Odd parity needs PARENB and PARODD together,
// while even parity needs PARENB with PARODD off.
const SettingsCase kSettingsCases[] = {
    {"defaults", LineSettings(), CS8, CREAD | CLOCAL, PARENB | PARODD | CSTOPB | CRTSCTS, 0,
     IXON | IXOFF},
    {"odd", With(9600, PARITY_ODD, 8, 1, false, false), CS8, PARENB | PARODD, CSTOPB, 0, 0},
    {"even", With(9600, PARITY_EVEN, 8, 1, false, false), CS8, PARENB, PARODD, 0, 0},
    {"7 bits 2 stop", With(4800, PARITY_NONE, 7, 2, false, false), CS7, CSTOPB, PARENB, 0, 0},
    {"5 bits", With(1200, PARITY_NONE, 5, 1, false, false), CS5, 0, CSTOPB, 0, 0},
    {"6 bits", With(2400, PARITY_NONE, 6, 1, false, false), CS6, 0, 0, 0, 0},
    {"rts/cts", With(115200, PARITY_NONE, 8, 1, true, false), CS8, CRTSCTS, 0, 0, IXON | IXOFF},
    {"xon/xoff", With(57600, PARITY_NONE, 8, 1, false, true), CS8, 0, CRTSCTS, IXON | IXOFF, 0},
};

// The line as built, before any driver has a say (a pty keeps neither parity nor small sizes).
TEST(RawTermios, BuildsTheLineFromTheSettings) {
  for (const SettingsCase& c : kSettingsCases) {
    SCOPED_TRACE(c.name);
    termios t{};
    // Starts from a line set up the wrong way round, with translation, echo, parity and a blocking
    // VMIN, so the test shows that RawTermios also clears what does not belong.
    t.c_iflag = ICRNL | IXANY | ISTRIP;
    t.c_oflag = OPOST;
    t.c_lflag = ICANON | ECHO | ISIG;
    t.c_cflag = PARENB | CSTOPB | CS7;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    ASSERT_TRUE(RawTermios(c.settings, &t));
    // The size is a field of several bits and not a flag, so it is compared as a whole. On Linux
    // CS5 is 0 and could not be tested as a set bit.
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & c.cflagSet, c.cflagSet);
    EXPECT_EQ(t.c_cflag & c.cflagClear, 0u);
    EXPECT_EQ(t.c_iflag & c.iflagSet, c.iflagSet);
    EXPECT_EQ(t.c_iflag & (c.iflagClear | ICRNL | IXANY | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST(RawTermios, RefusesWhatTheLineCannotHave) {
  // Each entry breaks one rule: an unsupported rate, data bits just outside 5 to 8, or stop bits
  // just outside 1 to 2.
  const LineSettings bad[] = {
      With(14400, PARITY_NONE, 8, 1, false, false), With(9600, PARITY_NONE, 9, 1, false, false),
      With(9600, PARITY_NONE, 4, 1, false, false), With(9600, PARITY_NONE, 8, 0, false, false),
      With(9600, PARITY_NONE, 8, 3, false, false)};
  for (const LineSettings& s : bad) {
    termios t{};
    EXPECT_FALSE(RawTermios(s, &t));
  }
}

TEST(PtyPortSettings, OpenAppliesTheLineSettings) {
  for (const SettingsCase& c : kSettingsCases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), &c.settings), 0) << "errno " << port.LastError();
    EXPECT_EQ(port.GetBaudRate(), c.settings.baudRate);
    EXPECT_EQ(pty.SlaveBaud(), c.settings.baudRate);
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    // What a pseudo-terminal keeps of the settings.
    const tcflag_t kept = CSTOPB | CRTSCTS;
    // Equality checks both directions: for "7 bits 2 stop" CSTOPB must be on and CRTSCTS off, and
    // for the defaults both must be off.
    EXPECT_EQ(t.c_cflag & kept, c.cflagSet & kept);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflagSet);
  }
}

// The refusals RawTermios gives must also come out of Open, as EINVAL with the port left closed.
TEST(PtyPortSettings, OpenRefusesSettingsTheLineCannotHave) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  LineSettings badRate;
  badRate.baudRate = 14400;
  LineSettings badBits;
  badBits.dataBits = 9;
  LineSettings badStop;
  badStop.stopBits = 3;
  for (const LineSettings& s : {badRate, badBits, badStop}) {
    SerialPort port;
    EXPECT_LT(port.Open(pty.path().c_str(), &s), 0);
    EXPECT_EQ(port.LastError(), EINVAL);
    EXPECT_FALSE(port.IsOpen());
  }
  // A refused set-up leaves the device free.
  SerialPort port;
  EXPECT_EQ(port.Open(pty.path().c_str()), 0) << "errno " << port.LastError();
}

TEST(PtyPortErrors, MissingDeviceIsReportedAsAbsent) {
  SerialPort port;
  EXPECT_LT(port.Open("/dev/vx3-no-such-device"), 0);
  EXPECT_EQ(port.LastError(), ENOENT);
  EXPECT_FALSE(port.IsOpen());
}

// A name that is neither a mapped port nor an absolute path is reported like a missing device, so
// a caller needs to handle only ENOENT. A null name is treated the same way.
TEST(PtyPortErrors, NamesThatAreNeitherPortNorPathAreAbsent) {
  for (const char* name : {"", "sim", "com9", "COM1", "ttyS0", "dev/ttyS0"}) {
    SCOPED_TRACE(name);
    SerialPort port;
    EXPECT_LT(port.Open(name), 0);
    EXPECT_EQ(port.LastError(), ENOENT);
  }
  SerialPort port;
  EXPECT_LT(port.Open(nullptr), 0);
  EXPECT_EQ(port.LastError(), ENOENT);
}

// Without an open device each call has to return -1 with EBADF and must not wait, even though the
// flag given here would never expire.
TEST(PtyPortErrors, AClosedPortRefusesEveryCall) {
  SerialPort port;
  char buf[4] = {0};
  std::atomic<int> flag{0};
  EXPECT_EQ(port.Read(buf, sizeof buf), -1);
  EXPECT_EQ(port.LastError(), EBADF);
  EXPECT_EQ(port.Write(buf, sizeof buf), -1);
  EXPECT_EQ(port.ReadUntil(buf, sizeof buf, &flag, true), -1);
  EXPECT_EQ(port.WriteUntil(buf, sizeof buf, &flag), -1);
  EXPECT_EQ(port.SetBaudRate(9600), -1);
  EXPECT_EQ(port.SetLineState(LINE_DTR), -1);
  EXPECT_EQ(port.ClrLineState(LINE_DTR), -1);
  EXPECT_EQ(port.GetLineState(), -1);
  EXPECT_EQ(port.LastError(), EBADF);
}

}  // namespace

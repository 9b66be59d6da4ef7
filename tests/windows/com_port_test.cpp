// The Windows backend on Wine's COM ports. The test prefix maps COM2 and up to paths that do
// not exist; COM1 leads to the simulated instrument on a pseudo-terminal only while
// tests/windows/over-pty runs this program (VX3_COM1_SIM=1).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "serial/SerialPlatform.h"
#include "serial/SerialPort.h"
#include "serial/Timer.h"
#include "serial/win32/Win32Serial.h"
#include "support/StatusRecorder.h"
#include "transfer/Timing.h"
#include "transfer/TransferResult.h"
#include "transfer/UpdateThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// An unset variable gives a null pointer, which must not reach the std::string constructor, so it
// is tested first. Any value but exactly "1" counts as not simulated.
bool Com1IsSimulated() {
  const char* flag = std::getenv("VX3_COM1_SIM");
  return flag != nullptr && std::string(flag) == "1";
}

// An empty result means the name is no COM port. The table fixes the rule: either case of the
// prefix, a number from 1 to 255 without leading zeros or trailing characters, while a full device
// path such as \\.\COM4 comes back unchanged.
TEST(SystemDeviceNameTest, ComNamesOpenAsDevicePaths) {
  struct Case {
    const char* name;
    const char* device;
  };
  const Case cases[] = {
      {"com1", "\\\\.\\COM1"},
      {"com8", "\\\\.\\COM8"},
      {"COM3", "\\\\.\\COM3"},
      {"com12", "\\\\.\\COM12"},
      {"com255", "\\\\.\\COM255"},
      {"\\\\.\\COM4", "\\\\.\\COM4"},
      {"com0", ""},
      {"com256", ""},
      {"com01", ""},
      {"com", ""},
      {"com1x", ""},
      {"", ""},
      {"sim", ""},
      {"C:\\fw.BIN", ""},
      {"\\\\.\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemDeviceName(c.name), c.device) << c.name;
}

TEST(ModemStatusTest, MapsOntoTheLayersMasks) {
  EXPECT_EQ(ModemStatusToLineState(0), 0);
  EXPECT_EQ(ModemStatusToLineState(MS_CTS_ON), LINE_CTS);
  EXPECT_EQ(ModemStatusToLineState(MS_DSR_ON), LINE_DSR);
  EXPECT_EQ(ModemStatusToLineState(MS_RING_ON), LINE_RING);
  EXPECT_EQ(ModemStatusToLineState(MS_RLSD_ON), LINE_DCD);
  // The four Windows flags fill bits 4 to 7 (0xf0 together), while the layer's masks fill bits 5
  // to 8 (0x1e0), so the modem status cannot be handed on as it is.
  EXPECT_EQ(ModemStatusToLineState(MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON), 0x1e0);
}

// Each row pairs settings with the three DCB fields that need a Windows constant; the loop derives
// the other expectations from the settings themselves. Only the row with rtsCts expects
// RTS_CONTROL_HANDSHAKE, where the driver moves RTS itself; the others expect the line simply held
// on.
TEST(LineSettingsToDcbTest, CarriesTheSettingsAndRaisesDtrAndRts) {
  struct Case {
    LineSettings settings;
    BYTE parity;
    BYTE stopBits;
    DWORD rtsControl;
  };
  auto with = [](int baud, SerialParity parity, int data, int stop, bool rtsCts, bool xon) {
    LineSettings s;
    s.baudRate = baud;
    s.parity = parity;
    s.dataBits = data;
    s.stopBits = stop;
    s.rtsCts = rtsCts;
    s.xonXoff = xon;
    return s;
  };
  const Case cases[] = {
      {LineSettings(), NOPARITY, ONESTOPBIT, RTS_CONTROL_ENABLE},
      {with(9600, PARITY_ODD, 7, 2, false, false), ODDPARITY, TWOSTOPBITS, RTS_CONTROL_ENABLE},
      {with(921600, PARITY_EVEN, 8, 1, true, false), EVENPARITY, ONESTOPBIT, RTS_CONTROL_HANDSHAKE},
      {with(1200, PARITY_NONE, 5, 1, false, true), NOPARITY, ONESTOPBIT, RTS_CONTROL_ENABLE},
  };
  for (const Case& c : cases) {
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    // These two flags are set beforehand so that the checks for 0 below prove that the conversion
    // clears them. On an all-zero DCB they would pass even if it never touched the fields.
    dcb.fAbortOnError = TRUE;  // as a driver may leave it
    dcb.fNull = TRUE;
    ASSERT_TRUE(LineSettingsToDcb(c.settings, &dcb));
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(c.settings.baudRate));
    EXPECT_EQ(dcb.ByteSize, c.settings.dataBits);
    EXPECT_EQ(dcb.Parity, c.parity);
    // The DCB flags are one-bit unsigned fields, so the expected values are written as 1u and 0u.
    EXPECT_EQ(dcb.fParity, c.settings.parity != PARITY_NONE ? 1u : 0u);
    EXPECT_EQ(dcb.StopBits, c.stopBits);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, c.rtsControl);
    EXPECT_EQ(dcb.fOutxCtsFlow, c.settings.rtsCts ? 1u : 0u);
    EXPECT_EQ(dcb.fOutX, c.settings.xonXoff ? 1u : 0u);
    EXPECT_EQ(dcb.fInX, c.settings.xonXoff ? 1u : 0u);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fAbortOnError, 0u);
    EXPECT_EQ(dcb.fNull, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  }
}

// Each case spoils one setting and keeps the other two at values the test above accepts, so a
// failure points at one check: the rate 14400, 9 or 4 data bits, 0 or 3 stop bits.
TEST(LineSettingsToDcbTest, RefusesWhatADcbCannotHold) {
  auto with = [](int baud, int data, int stop) {
    LineSettings s;
    s.baudRate = baud;
    s.dataBits = data;
    s.stopBits = stop;
    return s;
  };
  for (const LineSettings& s : {with(14400, 8, 1), with(9600, 9, 1), with(9600, 4, 1),
                                with(9600, 8, 0), with(9600, 8, 3)}) {
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    EXPECT_FALSE(LineSettingsToDcb(s, &dcb)) << s.baudRate << " " << s.dataBits << s.stopBits;
  }
}

TEST(PortTimeoutsTest, ReadsReturnAtOnceAndWritesEnd) {
  for (int baud : {1200, 9600, 115200, 921600}) {
    const COMMTIMEOUTS t = PortTimeouts(baud);
    // MAXDWORD in both the interval and the multiplier, with a constant between 0 and MAXDWORD, is
    // a special case of Windows: a read hands over what is already buffered, or waits for a first
    // byte no longer than the constant, here 1 ms.
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, MAXDWORD);
    EXPECT_LE(t.ReadTotalTimeoutConstant, 1u);
    EXPECT_GT(t.ReadTotalTimeoutConstant, 0u);  // 0 with MAXDWORD would mean: wait for ever
    // A write may take what the wire needs, with room, but never waits for ever.
    const double wireMsPerByte = 11.0 * 1000 / baud;
    // Eleven bits are the longest character counted here. At 9600 baud that is 11000 / 9600 = 1.15
    // ms, so the whole-number multiplier must lie between 2 and 5. At 921600 baud it is 0.012 ms
    // and only 1 fits, which is why the upper bound has the extra 1: a multiplier rounded down to
    // 0 would fail the lower bound.
    EXPECT_GE(t.WriteTotalTimeoutMultiplier, wireMsPerByte) << baud;
    EXPECT_LE(t.WriteTotalTimeoutMultiplier, 4 * wireMsPerByte + 1) << baud;
    EXPECT_GT(t.WriteTotalTimeoutConstant, 0u);
  }
}

TEST(ComPortTest, PortsWithoutADeviceDoNotOpen) {
  for (const char* name : {"com2", "com5", "com8", "COM12"}) {
    // A new port for each name, so that an error number left by the previous name cannot satisfy
    // the check of LastError.
    SerialPort port;
    EXPECT_LT(port.Open(name), 0) << name;
    EXPECT_FALSE(port.IsOpen());
    // Windows says "not found"; Wine, for a link to nowhere, "invalid function". Either way
    // the system's own number is kept.
    EXPECT_NE(port.LastError(), 0) << name;
  }
}

// A name that is not a COM port must still leave a Windows error number behind, so callers can
// report it like a failed open of a real port.
TEST(ComPortTest, NamesWithoutADeviceAreNotFound) {
  SerialPort port;
  EXPECT_LT(port.Open("no-such-port"), 0);
  EXPECT_EQ(port.LastError(), ERROR_FILE_NOT_FOUND);
}

// The backend is never opened here. The error is set back to 0 before each further call, so every
// call has to report ERROR_INVALID_HANDLE itself and cannot pass on the number of the call before.
TEST(ComPortTest, CallsOnAClosedBackendFailWithAnInvalidHandle) {
  Win32Serial backend;
  int error = 0;
  char byte = 0;
  EXPECT_EQ(backend.Read(&byte, 1, &error), -1);
  EXPECT_EQ(error, ERROR_INVALID_HANDLE);
  error = 0;
  EXPECT_EQ(backend.WriteSome(&byte, 1, &error), -1);
  EXPECT_EQ(error, ERROR_INVALID_HANDLE);
  error = 0;
  EXPECT_EQ(backend.SetBaudRate(9600, &error), -1);
  EXPECT_EQ(error, ERROR_INVALID_HANDLE);
  error = 0;
  EXPECT_EQ(backend.SetLineState(LINE_RTS, &error), -1);
  EXPECT_EQ(error, ERROR_INVALID_HANDLE);
  error = 0;
  EXPECT_EQ(backend.GetLineState(&error), -1);
  EXPECT_EQ(error, ERROR_INVALID_HANDLE);
}

// COM1 leads to the simulated instrument, waiting for commands.
class SimulatedCom1Test : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so the tests of this fixture need
  // no check of their own.
  void SetUp() override {
    if (!Com1IsSimulated()) GTEST_SKIP() << "COM1 is not the simulated instrument";
  }
};

TEST_F(SimulatedCom1Test, OpensWithTheSettingsAndSwitchesRates) {
  SerialPort port;
  LineSettings s;
  s.baudRate = 9600;
  ASSERT_EQ(port.Open("com1", &s), 0) << port.LastError();
  EXPECT_EQ(port.DeviceName(), "\\\\.\\COM1");
  for (int baud : {115200, 230400, 921600, 1200, 9600}) {
    EXPECT_EQ(port.SetBaudRate(baud), 0) << baud << ": " << port.LastError();
    EXPECT_EQ(port.GetBaudRate(), baud);
  }
  // A refused rate must leave the port as it was: 9600 is the last rate of the loop above, and
  // GetBaudRate still has to report it.
  EXPECT_EQ(port.SetBaudRate(14400), -1);
  EXPECT_EQ(port.GetBaudRate(), 9600);
}

TEST_F(SimulatedCom1Test, AReadOfAQuietLineReturnsAtOnce) {
  SerialPort port;
  ASSERT_EQ(port.Open("com1"), 0) << port.LastError();
  char buf[16];
  const auto start = Clock::now();
  // A quiet line gives 0, not -1: no data is not an error. The limit below allows 25 ms for each
  // read on average.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(port.Read(buf, sizeof buf), 0);
  // Twenty reads of nothing: far below one timer tick each.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(SimulatedCom1Test, AFrameGetsItsReplyThroughThePoliteRead) {
  SerialPort port;
  LineSettings s;
  s.baudRate = 9600;
  ASSERT_EQ(port.Open("com1", &s), 0) << port.LastError();
  // Set baud rate 9600 (its own rate): length, command, the rate big-endian, XOR.
  const char frame[] = {0x07, 0x04, 0x00, 0x00, 0x25, static_cast<char>(0x80), 0x00};
  char sent[sizeof frame];
  std::memcpy(sent, frame, sizeof frame);
  // The last byte starts as 0 and collects the XOR of the six before it: 0x07 ^ 0x04 ^ 0x25 ^ 0x80
  // = 0xa6. The rate bytes 0x25 0x80 are 9600.
  for (size_t i = 0; i + 1 < sizeof sent; ++i) sent[sizeof sent - 1] ^= sent[i];
  ASSERT_EQ(port.Write(sent, sizeof sent), static_cast<int>(sizeof sent));
  std::atomic<int> expired{0};
  char reply[3] = {};
  const auto start = Clock::now();
  int got = 0;
  {
    // The timer works on expired by reference, so it lives in an inner block and is gone before
    // the flag is. ReadUntil watches the same flag and gives up once it is set.
    OneShotTimer timer(1000, expired);
    got = port.ReadUntil(reply, sizeof reply, &expired, true);
  }
  const auto took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  ASSERT_EQ(got, 3);
  EXPECT_EQ(reply[0], 0x03);
  EXPECT_EQ(reply[1], 0x05);
  // The reply closes with its own XOR: 0x03 ^ 0x05 = 0x06. The 0x05 before it is the status for an
  // accepted command.
  EXPECT_EQ(reply[2], 0x06);
  // Woken by the reply, not by the timer.
  EXPECT_LT(took, 500.0);
  std::printf("set-baud round trip through Wine: %.2f ms\n", took);
}

TEST_F(SimulatedCom1Test, APoliteReadOfAQuietLineEndsWithItsTimer) {
  SerialPort port;
  ASSERT_EQ(port.Open("com1"), 0) << port.LastError();
  std::atomic<int> expired{0};
  char buf[3];
  const auto start = Clock::now();
  // Starts at -1 so that the 0 expected below has to come from ReadUntil: running out of time is
  // reported as no bytes read, not as a failure.
  int got = -1;
  {
    OneShotTimer timer(200, expired);
    got = port.ReadUntil(buf, sizeof buf, &expired, true);
  }
  const auto took = Clock::now() - start;
  EXPECT_EQ(got, 0);
  // The lower bound sits 10 ms under the timer's 200 ms to allow for coarse clocks, and shows that
  // the read really waited. The upper bound is wide because a loaded machine may wake the thread
  // late.
  EXPECT_GE(took, std::chrono::milliseconds(190));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST_F(SimulatedCom1Test, TheWholeUpdateRunsThroughTheWindowsBackend) {
  const char* file = std::getenv("VX3_TEST_FIRMWARE");
  ASSERT_NE(file, nullptr) << "over-pty names the update file";
  // Shortens the protocol's pauses from 1000 ms to 100 ms. The setting is shared by the whole
  // process, so ResetTiming has to follow once the worker is done.
  Timing().pauseMs.store(100);
  StatusRecorder status;
  int result = -1;
  {
    // The worker keeps posting to status while it runs, so status is declared outside this block
    // and outlives it. The result is copied out for the same reason: the worker is gone when it is
    // checked.
    UpdateThread worker(&status, file, "com1", 115200);
    ASSERT_EQ(worker.Start(), 0);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!worker.IsFinished() && Clock::now() < deadline) Sleep(10);
    ASSERT_TRUE(worker.IsFinished()) << status.Last();
    result = worker.GetResult();
    EXPECT_EQ(worker.GetProgress(), 100);
    EXPECT_EQ(worker.PortError(), 0);
  }
  ResetTiming();
  EXPECT_EQ(result, Ok) << status.Last();
}

}  // namespace

// The port facade over a scripted backend, the virtual-port registry and the device names.
#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/SerialPlatform.h"
#include "serial/SerialPort.h"
#include "serial/Timer.h"

namespace {

// What the scripted backend saw, kept outside it because the facade owns the backend.
struct Script {
  // Open notes the device and the settings before it looks at openError, so they are filled in
  // even when the open is refused.
  std::string openedDevice;
  LineSettings openedSettings;
  int openError = 0;      // Open fails with this when set
  int baudError = 0;      // SetBaudRate fails with this when set
  // Once the queue is empty, Read returns 0, as on a quiet line.
  std::deque<int> reads;  // per Read call: bytes to hand out (taken from input), or -1
  std::string input;
  int readError = EIO;
  size_t writeChunk = 1000;  // bytes WriteSome takes per call; 0 = the line is stuck
  std::string output;
  // One entry per WaitReadable call, with the milliseconds asked for, so a test can check both the
  // number and the length of the waits.
  std::vector<int> readableWaits;
  int writableWaits = 0;
  // A negative value makes GetLineState fail with EIO.
  int lineState = LINE_CTS | LINE_DSR;
  int lastSet = 0;
  int lastCleared = 0;
  bool closed = false;
};

// Plays back the script in place of a device. It does not own the script, which therefore has to
// outlive every backend that points to it.
class ScriptedBackend : public SerialBackend {
 public:
  explicit ScriptedBackend(Script* s) : s_(s) {}
  int Open(const std::string& device, const LineSettings& settings, int* error) override {
    s_->openedDevice = device;
    s_->openedSettings = settings;
    if (s_->openError) {
      *error = s_->openError;
      return -1;
    }
    return 0;
  }
  void Close() override { s_->closed = true; }
  int SetBaudRate(int, int* error) override {
    // Looked up on each call, so a test can let one rate change pass and have the next one
    // refused.
    if (s_->baudError) {
      *error = s_->baudError;
      return -1;
    }
    return 0;
  }
  int Read(char* buf, size_t n, int* error) override {
    // No data is not an error: 0 tells the facade to try again or give up.
    if (s_->reads.empty()) return 0;
    int take = s_->reads.front();
    s_->reads.pop_front();
    if (take < 0) {
      *error = s_->readError;
      return -1;
    }
    // The smallest of the caller's room, the scripted count and the remaining input decides. With
    // room for 3, a scripted 1 and input "abc", one byte goes out and "bc" stays for later calls.
    size_t k = std::min({n, static_cast<size_t>(take), s_->input.size()});
    s_->input.copy(buf, k);
    s_->input.erase(0, k);
    return static_cast<int>(k);
  }
  int WriteSome(const char* buf, size_t n, int*) override {
    // With a chunk of 7, a frame of 133 bytes needs 19 calls. With a chunk of 0 nothing is ever
    // taken, and the facade has to find its own end.
    size_t k = std::min(n, s_->writeChunk);
    s_->output.append(buf, k);
    return static_cast<int>(k);
  }
  // Returns at once instead of sleeping, so the waits are counted without slowing the test down.
  void WaitReadable(int ms) override { s_->readableWaits.push_back(ms); }
  void WaitWritable(int) override { ++s_->writableWaits; }
  int SetLineState(int mask, int*) override {
    s_->lastSet = mask;
    return 0;
  }
  int ClrLineState(int mask, int*) override {
    s_->lastCleared = mask;
    return 0;
  }
  int GetLineState(int* error) override {
    if (s_->lineState < 0) {
      *error = EIO;
      return -1;
    }
    return s_->lineState;
  }

 private:
  Script* s_;
};

// Registers a port name whose factory makes a new backend at each open, with all of them reporting
// to the same script.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterVirtualPort(kName, [this] { return std::make_unique<ScriptedBackend>(&script); });
  }
  void TearDown() override { UnregisterVirtualPort(kName); }

  static constexpr const char* kName = "facade-test";
  // Declared before port, so it is destroyed after it: a port still open at the end of a test can
  // close its backend while the script exists.
  Script script;
  SerialPort port;
};

TEST_F(FacadeTest, OpensAVirtualPortWithTheDefaults) {
  ASSERT_EQ(port.Open(kName), 0);
  EXPECT_EQ(script.openedDevice, kName);
  EXPECT_EQ(port.DeviceName(), kName);
  EXPECT_EQ(script.openedSettings.baudRate, 19200);
  EXPECT_EQ(script.openedSettings.parity, PARITY_NONE);
  EXPECT_EQ(script.openedSettings.dataBits, 8);
  EXPECT_EQ(script.openedSettings.stopBits, 1);
  EXPECT_FALSE(script.openedSettings.rtsCts);
  EXPECT_FALSE(script.openedSettings.xonXoff);
  port.Close();
  // Can be read although the port has let go of the backend, because the flag lives in the script.
  EXPECT_TRUE(script.closed);
  EXPECT_FALSE(port.IsOpen());
}

// Fields left alone in LineSettings keep their defaults; the rate given here is also what
// GetBaudRate reports after the open.
TEST_F(FacadeTest, PassesTheGivenSettings) {
  LineSettings s;
  s.baudRate = 9600;
  s.parity = PARITY_EVEN;
  s.stopBits = 2;
  s.rtsCts = true;
  ASSERT_EQ(port.Open(kName, &s), 0);
  EXPECT_EQ(script.openedSettings.baudRate, 9600);
  EXPECT_EQ(script.openedSettings.parity, PARITY_EVEN);
  EXPECT_EQ(script.openedSettings.stopBits, 2);
  EXPECT_TRUE(script.openedSettings.rtsCts);
  EXPECT_EQ(port.GetBaudRate(), 9600);
}

TEST_F(FacadeTest, KeepsTheBackendsErrorNumberWhenOpenFails) {
  script.openError = EACCES;
  EXPECT_LT(port.Open(kName), 0);
  EXPECT_EQ(port.LastError(), EACCES);
  EXPECT_FALSE(port.IsOpen());
}

// The facade may change its stored rate only after the backend has agreed: 115200 is accepted,
// 9600 is refused, and 115200 must still be reported.
TEST_F(FacadeTest, ARefusedRateKeepsTheOldOne) {
  ASSERT_EQ(port.Open(kName), 0);
  ASSERT_EQ(port.SetBaudRate(115200), 0);
  script.baudError = EIO;
  EXPECT_EQ(port.SetBaudRate(9600), -1);
  EXPECT_EQ(port.LastError(), EIO);
  EXPECT_EQ(port.GetBaudRate(), 115200);
}

TEST_F(FacadeTest, PoliteReadWaitsAtMostOneMillisecondAtATime) {
  ASSERT_EQ(port.Open(kName), 0);
  script.input = "abc";
  // Five reads give nothing, nothing, "a", nothing and "bc". A wait follows only the three empty
  // ones, hence three entries of 1 ms below.
  script.reads = {0, 0, 1, 0, 2};
  std::atomic<int> flag{0};
  char buf[3];
  EXPECT_EQ(port.ReadUntil(buf, 3, &flag, true), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(script.readableWaits, (std::vector<int>{1, 1, 1}));
}

TEST_F(FacadeTest, ImpoliteReadNeverWaits) {
  ASSERT_EQ(port.Open(kName), 0);
  script.input = "ab";
  // Three empty reads are followed by the next read directly. This variant uses the processor in
  // return for the shortest reaction.
  script.reads = {0, 0, 0, 2};
  std::atomic<int> flag{0};
  char buf[2];
  EXPECT_EQ(port.ReadUntil(buf, 2, &flag, false), 2);
  EXPECT_TRUE(script.readableWaits.empty());
}

TEST_F(FacadeTest, ReadUntilWithAnExpiredFlagTakesWhatHasCome) {
  ASSERT_EQ(port.Open(kName), 0);
  script.input = "ab";
  script.reads = {2};
  // The flag is already set, yet the first call still returns "ab": waiting bytes are read before
  // expiry ends the loop.
  std::atomic<int> flag{1};
  char buf[8];
  EXPECT_EQ(port.ReadUntil(buf, sizeof buf, &flag, true), 2);
  EXPECT_EQ(port.ReadUntil(buf, sizeof buf, &flag, true), 0);
  // A missing flag is treated like an expired one. Otherwise a quiet line would keep the loop
  // running forever, as nothing could end it.
  EXPECT_EQ(port.ReadUntil(buf, sizeof buf, nullptr, true), 0);
}

TEST_F(FacadeTest, ReadUntilErrorAfterSomeBytesReturnsThem) {
  ASSERT_EQ(port.Open(kName), 0);
  script.input = "ab";
  // The buffer holds 3 and the first read brings 2, so the loop goes on and meets the error. The
  // bytes already received take precedence, and the error is kept in LastError; only an error with
  // nothing received gives -1.
  script.reads = {2, -1};
  std::atomic<int> flag{0};
  char buf[3];
  EXPECT_EQ(port.ReadUntil(buf, 3, &flag, true), 2);
  EXPECT_EQ(port.LastError(), EIO);
  script.reads = {-1};
  EXPECT_EQ(port.ReadUntil(buf, 3, &flag, true), -1);
}

TEST_F(FacadeTest, WriteGoesOnUntilTheDriverHasTakenAll) {
  ASSERT_EQ(port.Open(kName), 0);
  // The driver takes 7 bytes at a time, so both write functions have to advance through the frame
  // by the count returned, 19 times for 133 bytes.
  script.writeChunk = 7;
  const std::string frame(133, 'f');
  EXPECT_EQ(port.Write(frame.data(), frame.size()), 133);
  EXPECT_EQ(script.output, frame);
  script.output.clear();
  std::atomic<int> flag{0};
  EXPECT_EQ(port.WriteUntil(frame.data(), frame.size(), &flag), 133);
  EXPECT_EQ(script.output, frame);
}

// Plain Write has no flag from the caller, so only its own time limit can end the loop. It then
// reports -1 with ETIMEDOUT, not a count of 0.
TEST_F(FacadeTest, WriteOnAStuckLineEndsWithinItsAllowance) {
  LineSettings fast;
  fast.baudRate = 921600;
  ASSERT_EQ(port.Open(kName, &fast), 0);
  script.writeChunk = 0;
  const char frame[16] = {0};
  EXPECT_EQ(port.Write(frame, sizeof frame), -1);
  EXPECT_EQ(port.LastError(), ETIMEDOUT);
  EXPECT_GT(script.writableWaits, 0);
}

// Here the caller's timer ends the write after 20 ms. Expiry is no error for WriteUntil: it
// returns the number of bytes taken, which is 0.
TEST_F(FacadeTest, WriteUntilOnAStuckLineEndsAtExpiry) {
  ASSERT_EQ(port.Open(kName), 0);
  script.writeChunk = 0;
  const char frame[16] = {0};
  std::atomic<int> flag{0};
  OneShotTimer timer(20, flag);
  EXPECT_EQ(port.WriteUntil(frame, sizeof frame, &flag), 0);
  EXPECT_EQ(flag.load(), 1);
}

TEST_F(FacadeTest, LineStatesPassThrough) {
  ASSERT_EQ(port.Open(kName), 0);
  EXPECT_EQ(port.SetLineState(LINE_RTS), 0);
  EXPECT_EQ(script.lastSet, LINE_RTS);
  EXPECT_EQ(port.ClrLineState(LINE_DTR), 0);
  EXPECT_EQ(script.lastCleared, LINE_DTR);
  EXPECT_EQ(port.GetLineState(), LINE_CTS | LINE_DSR);
  // Switches the script from a valid state to a failure, so the error has to come through the
  // facade with its number.
  script.lineState = -1;
  EXPECT_EQ(port.GetLineState(), -1);
  EXPECT_EQ(port.LastError(), EIO);
}

TEST_F(FacadeTest, AnUnregisteredNameIsAbsent) {
  // TearDown unregisters the same name once more, so removing an absent name has to be harmless.
  UnregisterVirtualPort(kName);
  EXPECT_LT(port.Open(kName), 0);
  EXPECT_EQ(port.LastError(), ENOENT);
}

TEST(VirtualPorts, ARegisteredNameComesBeforeTheSystemsDevices) {
  Script script;
  RegisterVirtualPort("com3", [&] { return std::make_unique<ScriptedBackend>(&script); });
  std::string device;
  std::unique_ptr<SerialBackend> backend = CreateSerialBackend("com3", &device);
  // Removed before the ASSERT, which could leave the test early and keep a factory that refers to
  // the destroyed script. The backend already made goes on working without its entry.
  UnregisterVirtualPort("com3");
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(device, "com3");
  int error = 0;
  EXPECT_EQ(backend->Open(device, LineSettings(), &error), 0);
  EXPECT_EQ(script.openedDevice, "com3");
}

// A factory may register another port while it runs. Calling it under a non-recursive registry
// lock would hang here. A factory that returns null gives a null backend.
TEST(VirtualPorts, AFactoryMayUseTheRegistry) {
  RegisterVirtualPort("outer", [] {
    RegisterVirtualPort("inner", [] { return std::unique_ptr<SerialBackend>(); });
    return std::unique_ptr<SerialBackend>();
  });
  std::string device;
  EXPECT_EQ(CreateSerialBackend("outer", &device), nullptr);
  EXPECT_EQ(CreateSerialBackend("inner", &device), nullptr);
  UnregisterVirtualPort("outer");
  UnregisterVirtualPort("inner");
}

// Only com1 to com8 are mapped, each to the number one lower, so com5 becomes /dev/ttyS4. Absolute
// paths pass unchanged, even with a space in them; everything else, including upper-case names and
// relative paths, gives an empty string.
TEST(DeviceNames, MapPortNamesAndPaths) {
  struct Case {
    const char* name;
    const char* device;
  };
  const Case cases[] = {
      {"com1", "/dev/ttyS0"},
      {"com2", "/dev/ttyS1"},
      {"com5", "/dev/ttyS4"},
      {"com8", "/dev/ttyS7"},
      {"com0", ""},
      {"com9", ""},
      {"com10", ""},
      {"com", ""},
      {"COM1", ""},
      {"xcom1", ""},
      {"sim", ""},
      {"", ""},
      {"ttyUSB0", ""},
      {"./ttyS0", ""},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/tmp/my port", "/tmp/my port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemDeviceName(c.name), c.device);
  }
}

// Making the backend yields the device name alone; the device need not exist until Open is called.
TEST(DeviceNames, APortNameMakesASystemBackendWithoutOpeningIt) {
  std::string device;
  std::unique_ptr<SerialBackend> backend = CreateSerialBackend("com4", &device);
  EXPECT_NE(backend, nullptr);
  EXPECT_EQ(device, "/dev/ttyS3");
  EXPECT_EQ(CreateSerialBackend("nothing", &device), nullptr);
}

TEST(BaudRates, OnlyTheElevenAreSupported) {
  for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}) {
    EXPECT_TRUE(IsSupportedBaudRate(rate)) << rate;
  }
  // Includes rates that serial drivers elsewhere may offer, to show that the list is fixed and
  // nothing is rounded to a neighbour.
  for (int rate : {0, -9600, 300, 600, 14400, 28800, 76800, 128000, 256000, 1000000}) {
    EXPECT_FALSE(IsSupportedBaudRate(rate)) << rate;
  }
}

}  // namespace

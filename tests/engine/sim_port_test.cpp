// The simulated instrument behind port names, reached through the serial layer.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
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

// The other line settings keep their defaults; a pointer to the result goes to Open, so each
// caller holds it in a local first.
LineSettings At9600() {
  LineSettings s;
  s.baudRate = 9600;
  return s;
}

TEST(SimPort, OneInstrumentServesEveryOpenOfItsName) {
  auto instrument = std::make_shared<sim::Instrument>();
  sim::AttachPort("simtest-one", instrument);
  {
    // This scope ends without a call to Close, so the open after it succeeds only if the
    // destructor of SerialPort gives the port back.
    SerialPort port;
    ASSERT_EQ(port.Open("simtest-one", nullptr), 0);
    SerialPort second;
    EXPECT_LT(second.Open("simtest-one", nullptr), 0) << "a port is opened by one at a time";
    ASSERT_EQ(port.SetBaudRate(9600), 0);
    EXPECT_EQ(Exchange(port, frames::Erase()), frames::kAccepted);
    EXPECT_EQ(Exchange(port, frames::CountingBlock(0, 0x11)), frames::kAccepted);
  }
  SerialPort again;
  ASSERT_EQ(again.Open("simtest-one", nullptr), 0);
  ASSERT_EQ(again.SetBaudRate(9600), 0);
  // Block 1 is accepted without a new erase because the block count lives in the instrument, not
  // in the connection. Two blocks of 128 bytes then make the image of 256.
  EXPECT_EQ(Exchange(again, frames::CountingBlock(1, 0x22)), frames::kAccepted)
      << "the numbering went on";
  EXPECT_EQ(instrument->Image().size(), 256u);
  again.Close();

  UnregisterVirtualPort("simtest-one");
  SerialPort gone;
  EXPECT_LT(gone.Open("simtest-one", nullptr), 0);
}

// "sim" is one process-wide instrument, so its cases run in one test, in order.
TEST(SimPort, TheDemoInstrument) {
  const std::string imagePath = ::testing::TempDir() + "sim_port_test_image_" +
                                std::to_string(Clock::now().time_since_epoch().count()) + ".bin";
  // Removing any file of that name first means that the one read back below was written by this
  // run.
  std::remove(imagePath.c_str());
#if defined(_WIN32)
  ASSERT_EQ(::_putenv_s("VX3FLASH_SIM_IMAGE", imagePath.c_str()), 0);
#else
  ASSERT_EQ(::setenv("VX3FLASH_SIM_IMAGE", imagePath.c_str(), 1), 0);
#endif
  sim::RegisterSimPort();

  // Commands first: it answers at 9600 at once, paced.
  {
    SerialPort port;
    const LineSettings settings = At9600();
    ASSERT_EQ(port.Open("sim", &settings), 0);
    const auto start = Clock::now();
    // The 10 bytes are the 7 of the set-baud frame and the 3 of its reply, each 10 bits long: 100
    // bits / 9600 = 10.4 ms.
    EXPECT_EQ(Exchange(port, frames::SetBaud(115200)), frames::kAccepted);
    // 10 bytes at 9600 take 10.4 ms on a wire.
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(10400));
    // The host changes its rate after the reply, which still comes at the old one.
    ASSERT_EQ(port.SetBaudRate(115200), 0);
    EXPECT_EQ(Exchange(port, frames::Erase(), 5000), frames::kAccepted);
    EXPECT_EQ(Exchange(port, frames::CountingBlock(0, 0x44)), frames::kAccepted);
    EXPECT_EQ(Exchange(port, frames::WriteChecksum()), frames::kAccepted);
    EXPECT_EQ(Exchange(port, frames::TestChecksum()), frames::kAccepted);
    EXPECT_EQ(Exchange(port, frames::Start()), frames::kAccepted);
  }
  std::FILE* f = std::fopen(imagePath.c_str(), "rb");
  ASSERT_NE(f, nullptr) << "the image is written once the start is accepted";
  // The buffer is larger than the 128 bytes expected, so an image that is too long fails the size
  // check instead of being cut to fit.
  Bytes image(300);
  image.resize(std::fread(image.data(), 1, image.size(), f));
  std::fclose(f);
  std::remove(imagePath.c_str());
  ASSERT_EQ(image.size(), 128u);
  EXPECT_EQ(image[0], 0x44);
  EXPECT_EQ(image[127], static_cast<uint8_t>(0x44 + 127));

  // A probe: RTS up and waiting; about a second later CTS starts to move.
  SerialPort probe;
  const LineSettings settings = At9600();
  ASSERT_EQ(probe.Open("sim", &settings), 0);
  ASSERT_EQ(probe.SetLineState(LINE_RTS), 0);
  const auto start = Clock::now();
  while (probe.GetLineState() == 0 && Clock::now() - start < std::chrono::seconds(5)) SleepMs(1);
  // If the state never changes, the loop gives up after 5 s and the upper bound fails; an error
  // returned at once would end the loop early and fail the lower one.
  const auto switchedOn = Clock::now() - start;
  EXPECT_GE(switchedOn, std::chrono::milliseconds(900));
  EXPECT_LT(switchedOn, std::chrono::seconds(5));
}

}  // namespace

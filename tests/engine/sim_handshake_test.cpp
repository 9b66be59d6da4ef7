// The simulated instrument's power-on handshake, as a probing host sees it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Instrument.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Probe fills this in as it goes and returns it from every exit, so fields still at their defaults
// show how far the probe got before it stopped.
struct ProbeOutcome {
  int onPhases = 0;
  int waitingAtPhase2 = 0;  // bytes read (at most 8) when phase 2 began
  std::string answers;      // "-" RTS released on CTS on, "_" asserted on CTS off
  bool answered = false;
  Clock::time_point firstCtsOn{};
};

// A host that probes the way the search does: RTS up, count CTS on-phases sampling every
// millisecond, then drive RTS as the inverse of CTS until a byte arrives.
ProbeOutcome Probe(SerialBackend& port, int windowMs) {
  ProbeOutcome out;
  int error = 0;
  // One deadline covers both phases: time spent counting on-phases is no longer available for the
  // answers.
  const auto deadline = Clock::now() + std::chrono::milliseconds(windowMs);
  if (port.SetLineState(LINE_RTS, &error) < 0) return out;
  // Counts the on-phases that have ended. A new on-phase counts only when onPhases equals off: the
  // first CTS on makes 1/0, further on samples change nothing, CTS off makes 1/1, and the next on
  // makes 2/1. A line stuck on therefore stays at 1.
  int off = 0;
  while (Clock::now() < deadline) {
    const int state = port.GetLineState(&error);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (state < 0) return out;
    if (state & LINE_CTS) {
      if (out.onPhases == 0) out.firstCtsOn = Clock::now();
      if (out.onPhases == off) ++out.onPhases;
    } else if (out.onPhases > off) {
      ++off;
    }
    // Stops as soon as the fifth on-phase begins, not when it ends, so phase 2 normally starts
    // with CTS still on and its first answer is "-".
    if (out.onPhases > 4) break;
  }
  if (out.onPhases <= 4) return out;

  char buf[8];  // the search discards at most 8 bytes here
  // Bytes beyond these eight stay in the port and count as the answer in the loop below.
  out.waitingAtPhase2 = port.Read(buf, sizeof buf, &error);
  // Puts the line in the state that released = false stands for, so the first CTS on is answered
  // by a release.
  if (port.SetLineState(LINE_RTS, &error) < 0) return out;
  bool released = false;
  while (Clock::now() < deadline) {
    const int state = port.GetLineState(&error);
    if (state < 0) return out;
    // Acts only when CTS and the driven RTS state call for a change, so each phase adds one
    // character to answers however often the loop samples it.
    if ((state & LINE_CTS) && !released) {
      port.ClrLineState(LINE_RTS, &error);
      released = true;
      out.answers += '-';
    } else if (!(state & LINE_CTS) && released) {
      port.SetLineState(LINE_RTS, &error);
      released = false;
      out.answers += '_';
    }
    // Read after the line has been driven, so a pass that finds bytes already waiting still
    // records its answer first. That is why the Flood variant expects "-" and not an empty string.
    if (port.Read(buf, sizeof buf, &error) > 0) {
      out.answered = true;
      break;
    }
  }
  return out;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; the port is handed
// back even if the open failed.
std::unique_ptr<SerialBackend> OpenPort(const std::shared_ptr<sim::Instrument>& instrument) {
  auto port = sim::MakeInProcessBackend(instrument);
  int error = 0;
  LineSettings settings;
  settings.baudRate = 9600;
  EXPECT_EQ(port->Open("test", settings, &error), 0);
  return port;
}

// The instrument starts switched off, so a command gets no reply until a handshake has been
// completed. The 20 ms delay is small against the windows of the variants.
sim::Config Switchable(sim::Handshake handshake) {
  sim::Config config;
  config.waitingForCommands = false;
  config.handshake = handshake;
  config.switchOnDelayMs = 20;
  return config;
}

struct VariantCase {
  const char* name;
  sim::Handshake handshake;
  int windowMs;
  int onPhases;
  bool answered;
  int waiting;  // bytes read (at most 8) when phase 2 began
  const char* answers;
};

void PrintTo(const VariantCase& c, std::ostream* os) {
  *os << c.name;
}

class SimHandshake : public ::testing::TestWithParam<VariantCase> {};

TEST_P(SimHandshake, AProbeSeesWhatTheVariantDoes) {
  const VariantCase& c = GetParam();
  auto instrument = std::make_shared<sim::Instrument>(Switchable(c.handshake));
  auto port = OpenPort(instrument);
  const ProbeOutcome out = Probe(*port, c.windowMs);
  EXPECT_EQ(out.onPhases, c.onPhases);
  EXPECT_EQ(out.answered, c.answered);
  EXPECT_EQ(out.waitingAtPhase2, c.waiting);
  EXPECT_EQ(out.answers, c.answers);
}

// Where an answer is expected, 3000 ms is only an upper bound, since the first byte ends the
// probe. The other variants run to the end of their window, so theirs are short. NoFirstByte still
// has to fit five on-phases and four answers into its 400 ms.
INSTANTIATE_TEST_SUITE_P(
    Variants, SimHandshake,
    ::testing::Values(
        VariantCase{"Normal", sim::Handshake::Normal, 3000, 5, true, 0, "-_-_"},
        VariantCase{"CtsStuckOn", sim::Handshake::CtsStuckOn, 300, 1, false, 0, ""},
        VariantCase{"NoFirstByte", sim::Handshake::NoFirstByte, 400, 5, false, 0, "-_-_"},
        VariantCase{"Flood", sim::Handshake::FloodBeforePhase2, 3000, 5, true, 8, "-"},
        VariantCase{"Silent", sim::Handshake::Silent, 300, 0, false, 0, ""}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

TEST(SimHandshakeFlow, AfterTheHandshakeItTakesCommandsAt9600) {
  auto instrument = std::make_shared<sim::Instrument>(Switchable(sim::Handshake::Normal));
  EXPECT_FALSE(instrument->WaitingForCommands());
  {
    auto probe = OpenPort(instrument);
    ASSERT_TRUE(Probe(*probe, 3000).answered);
    // The probe's port is closed before the command port opens, so the instrument has to keep its
    // switched-on state from one connection to the next.
    probe->Close();
  }
  EXPECT_TRUE(instrument->WaitingForCommands());
  auto port = OpenPort(instrument);
  int error = 0;
  const char erase[] = {0x03, 0x13, 0x10};
  ASSERT_EQ(port->WriteSome(erase, 3, &error), 3);
  // One Read follows, so the test relies on all three reply bytes being there once the port turns
  // readable.
  port->WaitReadable(1000);
  char reply[8];
  EXPECT_EQ(port->Read(reply, sizeof reply, &error), 3);
  EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0x03, 0x05, 0x06}));
}

TEST(SimHandshakeFlow, SwitchedOffItHearsNothing) {
  auto instrument = std::make_shared<sim::Instrument>(Switchable(sim::Handshake::Normal));
  auto port = OpenPort(instrument);
  int error = 0;
  const char erase[] = {0x03, 0x13, 0x10};
  ASSERT_EQ(port->WriteSome(erase, 3, &error), 3);
  // Nothing is expected, so this wait is kept short, unlike the 1000 ms used where a reply should
  // come.
  port->WaitReadable(50);
  char reply[8];
  EXPECT_EQ(port->Read(reply, sizeof reply, &error), 0);
  // No reply alone could also mean a command was received and ignored; the empty frame list shows
  // it was never taken in.
  EXPECT_TRUE(instrument->FramesReceived().empty());
}

TEST(SimHandshakeFlow, OpeningAndClosingBeforeTheProbeDoesNotSwitchItOn) {
  sim::Config config = Switchable(sim::Handshake::Normal);
  config.switchOnDelayMs = 150;
  auto instrument = std::make_shared<sim::Instrument>(config);
  // A port list opens and closes the port; the probe comes a little later.
  OpenPort(instrument)->Close();
  // Shorter than the 150 ms delay on purpose. Had the first open started the switch-on, CTS would
  // come about 50 ms into the probe, well under the 150 ms required below.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto port = OpenPort(instrument);
  const auto probeStart = Clock::now();
  const ProbeOutcome out = Probe(*port, 3000);
  EXPECT_TRUE(out.answered);
  EXPECT_GE(out.firstCtsOn - probeStart, std::chrono::milliseconds(150))
      << "switched on by the probe's RTS, not by the list's";
}

// The demo instrument: commands at once, or the handshake when a probe waits for it.
sim::Config Demo() {
  sim::Config config;
  config.handshakeOnRtsRise = true;
  config.switchOnDelayMs = 60;
  return config;
}

TEST(SimHandshakeFlow, TheDemoAnswersCommandsThatComeFirst) {
  auto instrument = std::make_shared<sim::Instrument>(Demo());
  auto port = OpenPort(instrument);
  int error = 0;
  const char erase[] = {0x03, 0x13, 0x10};
  ASSERT_EQ(port->WriteSome(erase, 3, &error), 3);
  port->WaitReadable(1000);
  char reply[8];
  EXPECT_EQ(port->Read(reply, sizeof reply, &error), 3);
  // Twice the 60 ms switch-on delay, so a handshake still pending from the open would have begun
  // by the time the lines are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(port->GetLineState(&error), 0) << "no handshake once spoken to";
  EXPECT_TRUE(instrument->WaitingForCommands());
}

TEST(SimHandshakeFlow, TheDemoPerformsTheHandshakeForAProbeAndThenTakesCommands) {
  auto instrument = std::make_shared<sim::Instrument>(Demo());
  // The second run uses the same instrument, which the first has left at 115200, so the handshake
  // must also work after a session that changed the rate.
  for (int run = 0; run < 2; ++run) {
    {
      // Nothing calls Close here: the end of the block destroys the backend, and that has to free
      // the instrument for the command port.
      auto probe = OpenPort(instrument);
      const ProbeOutcome out = Probe(*probe, 3000);
      EXPECT_TRUE(out.answered) << run;
    }
    auto port = OpenPort(instrument);
    int error = 0;
    // The casts are needed because 0xC2 and 0xC0 do not fit a signed char, and narrowing a
    // constant inside braces is an error.
    const char setBaud[] = {
        0x07, 0x04, 0x00, 0x01, static_cast<char>(0xC2), 0x00, static_cast<char>(0xC0)};
    ASSERT_EQ(port->WriteSome(setBaud, sizeof setBaud, &error), 7);
    port->WaitReadable(1000);
    char reply[8];
    EXPECT_EQ(port->Read(reply, sizeof reply, &error), 3) << run;
    EXPECT_EQ(instrument->BaudRate(), 115200);
  }
}

TEST(SimHandshakeFlow, TheDemoStartsAfreshForAProbeAfterOneThatGaveUp) {
  auto instrument = std::make_shared<sim::Instrument>(Demo());
  {
    // This probe counts the five on-phases and then leaves without answering.
    auto quitter = OpenPort(instrument);
    int error = 0;
    int on = 0;
    int off = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    // The loop drives no line itself, so the handshake has to start from opening the port alone.
    // It counts on-phases by the same rule as Probe.
    while (on < 5 && Clock::now() < deadline) {
      const int state = quitter->GetLineState(&error);
      if ((state & LINE_CTS) && on == off) ++on;
      if (!(state & LINE_CTS) && on > off) ++off;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Makes sure the handshake really was under way when the port is dropped; otherwise the second
    // probe would not show a restart.
    ASSERT_EQ(on, 5);
  }
  auto probe = OpenPort(instrument);
  // This probe must count five on-phases of its own, which it can do only if the instrument begins
  // again instead of waiting for the answers the first one never gave.
  EXPECT_TRUE(Probe(*probe, 3000).answered);
}

}  // namespace

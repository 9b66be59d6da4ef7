// The whole search against simulated instruments on virtual ports: which port is reported,
// what is traced, and how long the search waits.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/Pty.h"
#endif
#include "search/SearchInstrument.h"
#include "search_test_support.h"
#include "serial/SerialPort.h"
#include "sim/Instrument.h"

namespace {

using searchtest::Contains;

// Probe window for these tests, from which the time limits follow: under 1000 ms (two thirds)
// counts as ended early, 1350 ms (nine tenths) or more as a full window. The gap between the two
// leaves room for scheduling delays.
constexpr int kWindowMs = 1500;

// One simulated instrument. Given just a name, as in {"vx3-a"}, it answers normally and switches
// on after 20 ms.
struct Attached {
  std::string name;
  sim::Handshake handshake = sim::Handshake::Normal;
  int switchOnDelayMs = 20;
};

enum class Duration {
  AtOnce,        // no probe ran
  BeforeWindow,  // every probe ended early
  AfterWindow,   // some probe used its whole window
};

struct SearchCase {
  // Becomes part of the test name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<Attached> instruments;
  std::string candidates;  // VX3FLASH_PORTS
  std::string portText;    // the given port; empty searches the list
  int result;
  std::string port;  // reported when result is 1
  Duration duration;
  std::vector<std::string> ordered;  // traced in this order
  std::vector<std::string> traced;   // traced anywhere
  std::vector<std::string> absent;
};

// GoogleTest calls this to describe a parameter, so a failure shows the case name instead of the
// raw bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

// Simulated instruments on virtual ports, removed again after each test.
class SearchBase : public searchtest::SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    Timing().probeWindowMs.store(kWindowMs);
  }
  void TearDown() override {
    // Names such as com2 and vx3-a come back in several cases, so they must be free again before
    // the next test attaches them.
    for (const std::string& name : attached_) UnregisterVirtualPort(name);
    SearchFixture::TearDown();
  }
  // Builds an instrument and puts it behind a virtual port. The 20 ms phases keep the handshake
  // short, so that even an instrument switched on after 300 ms is found before the 1000 ms limit.
  // The name is recorded for TearDown, and instruments_ holds a reference until the fixture is
  // destroyed, which is after the port has been unregistered.
  void Attach(const Attached& a) {
    sim::Config config;
    config.waitingForCommands = false;
    config.switchOnDelayMs = a.switchOnDelayMs;
    config.handshake = a.handshake;
    config.ctsPhaseMs = 20;
    auto instrument = std::make_shared<sim::Instrument>(config);
    sim::AttachPort(a.name, instrument);
    attached_.push_back(a.name);
    instruments_.push_back(instrument);
  }

 private:
  std::vector<std::string> attached_;
  std::vector<std::shared_ptr<sim::Instrument>> instruments_;
};

class SearchTest : public SearchBase, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, ReportsTheLastFindInListOrder) {
  const SearchCase& c = GetParam();
  for (const Attached& a : c.instruments) {
    Attach(a);
    std::string device;
    // Resolves the name once before the search, so that the test stops here if it leads to
    // anything but the virtual port. A name like com1 could otherwise belong to a real device.
    CreateSerialBackend(a.name, &device);
    ASSERT_EQ(device, a.name) << "a virtual port, never the machine's device";
  }
  // The list is set even when a port is given. That lets cases such as CtsStuckOn show that a
  // given port keeps the candidates out of the search.
  SetPorts(c.candidates);
  // No case reports these values, so an untouched record can be told from one filled by a find,
  // which carries 9600 baud.
  PortConnection record{"previous", 4800};
  std::string portText = c.portText;

  const auto start = std::chrono::steady_clock::now();
  const int result = SearchInstrument(record, portText);
  // Taken before the checks and the reading of the trace, so that only the search itself is timed.
  const long long elapsed = searchtest::MsSince(start);

  EXPECT_EQ(result, c.result);
  if (c.result == 1) {
    EXPECT_EQ(record.port, c.port);
    EXPECT_EQ(record.baud, 9600);
  } else {
    EXPECT_EQ(record.port, "previous") << "record unchanged";
    EXPECT_EQ(record.baud, 4800);
  }
  switch (c.duration) {
    case Duration::AtOnce:
      EXPECT_LT(elapsed, 300);
      break;
    case Duration::BeforeWindow:
      EXPECT_LT(elapsed, kWindowMs * 2 / 3);
      break;
    case Duration::AfterWindow:
      EXPECT_GE(elapsed, kWindowMs * 9 / 10) << "returns only after every window ended";
      break;
  }

  const std::string trace = Traced();
  // Each lookup begins behind the previous hit, so the texts must appear in this order without
  // overlap, though others may stand between them. After a miss, from stays where it is and the
  // remaining texts are still checked.
  size_t from = 0;
  for (const std::string& text : c.ordered) {
    const size_t at = trace.find(text, from);
    EXPECT_NE(at, std::string::npos) << "\"" << text << "\" in order, in:\n" << trace;
    if (at != std::string::npos) from = at + text.size();
  }
  for (const std::string& text : c.traced) {
    EXPECT_TRUE(Contains(trace, text)) << "\"" << text << "\" in:\n" << trace;
  }
  for (const std::string& text : c.absent) {
    EXPECT_FALSE(Contains(trace, text)) << "\"" << text << "\" not in:\n" << trace;
  }
}

using H = sim::Handshake;
// Stands for a list with nothing to check.
const std::vector<std::string> kNone;

// Among several finds the last in list order wins: with "com2,com5" it is com5 whether that
// switches on after 20 or 300 ms, and with "com5,com2" it is com2 although com5 answers later. One
// silent port stretches the whole search to the full window. Unopenable candidates drop out before
// a thread starts, whereas a given port gets its thread and then the open error. A CTS line stuck
// on counts 0 toggles and ends in the timeout. Five toggles without a byte also use up the window,
// but trace no timeout and give no find.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SearchTest,
    ::testing::Values(SearchCase{"NoCandidate",
                                 {},
                                 "/nonexistent/vx3-a,/nonexistent/vx3-b",
                                 "",
                                 0,
                                 "",
                                 Duration::AtOnce,
                                 kNone,
                                 kNone,
                                 {"found serial port at:", "start thread for"}},
                      SearchCase{"GivenPortCannotBeOpened",
                                 {},
                                 "vx3-ignored",
                                 "/nonexistent/vx3-given",
                                 0,
                                 "",
                                 Duration::BeforeWindow,
                                 {"found serial port at: /nonexistent/vx3-given\n",
                                  "start thread for /nonexistent/vx3-given\n",
                                  "open error on /nonexistent/vx3-given\n"},
                                 kNone,
                                 {"vx3-ignored", "toggled CTS"}},
                      SearchCase{"UnopenableCandidatesAreLeftOut",
                                 {{"vx3-a"}},
                                 "/nonexistent/vx3-x,vx3-a,/nonexistent/vx3-y",
                                 "",
                                 1,
                                 "vx3-a",
                                 Duration::BeforeWindow,
                                 {"found serial port at: vx3-a\n", "start thread for vx3-a\n",
                                  "vx3-a toggled CTS 5\n"},
                                 kNone,
                                 {"/nonexistent"}},
                      SearchCase{"OneInstrumentAmongSilentPorts",
                                 {{"vx3-a", H::Silent}, {"vx3-b"}, {"vx3-c", H::Silent}},
                                 "vx3-a,vx3-b,vx3-c",
                                 "",
                                 1,
                                 "vx3-b",
                                 Duration::AfterWindow,
                                 {"found serial port at: vx3-a\n", "found serial port at: vx3-b\n",
                                  "found serial port at: vx3-c\n", "vx3-b toggled CTS 5\n"},
                                 {"cts toggle timeout on vx3-a (count: 0\n",
                                  "cts toggle timeout on vx3-c (count: 0\n"},
                                 {"cts toggle timeout on vx3-b"}},
                      // com5 answers first; the list order, not the time of the answer, decides.
                      SearchCase{"InstrumentsOnCom2AndCom5",
                                 {{"com2", H::Normal, 300}, {"com5", H::Normal, 20}},
                                 "com2,com5",
                                 "",
                                 1,
                                 "com5",
                                 Duration::BeforeWindow,
                                 {"found serial port at: com2\n", "found serial port at: com5\n"},
                                 {"com2 toggled CTS 5\n", "com5 toggled CTS 5\n"},
                                 {"timeout"}},
                      // com5 answers last: the search collects only once every probe has ended.
                      SearchCase{"InstrumentsOnCom2AndCom5AnsweringLast",
                                 {{"com2", H::Normal, 20}, {"com5", H::Normal, 300}},
                                 "com2,com5",
                                 "",
                                 1,
                                 "com5",
                                 Duration::BeforeWindow,
                                 kNone,
                                 {"com2 toggled CTS 5\n", "com5 toggled CTS 5\n"},
                                 {"timeout"}},
                      SearchCase{"InstrumentsOnCom5AndCom2",
                                 {{"com2", H::Normal, 20}, {"com5", H::Normal, 300}},
                                 "com5,com2",
                                 "",
                                 1,
                                 "com2",
                                 Duration::BeforeWindow,
                                 kNone,
                                 {"com2 toggled CTS 5\n", "com5 toggled CTS 5\n"},
                                 {"timeout"}},
                      SearchCase{"CtsStuckOn",
                                 {{"vx3-stuck", H::CtsStuckOn}},
                                 "vx3-ignored",
                                 "vx3-stuck",
                                 0,
                                 "",
                                 Duration::AfterWindow,
                                 {"flags: ", "vx3-stuck toggled CTS 0\n",
                                  "cts toggle timeout on vx3-stuck (count: 0\n"},
                                 kNone,
                                 {"vx3-ignored"}},
                      SearchCase{"FiveOnPhasesButNoByte",
                                 {{"vx3-mute", H::NoFirstByte}},
                                 "vx3-mute",
                                 "",
                                 0,
                                 "",
                                 Duration::AfterWindow,
                                 {"vx3-mute toggled CTS 5\n", "-"},
                                 kNone,
                                 {"timeout"}},
                      SearchCase{"MoreThanEightBytesWaiting",
                                 {{"vx3-flood", H::FloodBeforePhase2}},
                                 "vx3-flood",
                                 "",
                                 1,
                                 "vx3-flood",
                                 Duration::BeforeWindow,
                                 {"vx3-flood toggled CTS 5\n"},
                                 kNone,
                                 kNone},
                      SearchCase{"RecordAfterAFindOnCom1",
                                 {{"com1"}},
                                 "com1",
                                 "",
                                 1,
                                 "com1",
                                 Duration::BeforeWindow,
                                 {"found serial port at: com1\n", "start thread for com1\n",
                                  "com1 toggled CTS 5\n"},
                                 kNone,
                                 kNone}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

class SearchRecordTest : public SearchBase {};

TEST_F(SearchRecordTest, ShowsAsPortBaudAnd8N1) {
  Attach({"com1"});
  SetPorts("com1");
  PortConnection record;
  std::string portText;
  // The record is filled only by a find, so without one the test ends here.
  ASSERT_EQ(SearchInstrument(record, portText), 1);
  char shown[64];
  // %li needs a long, hence the cast whatever integer type baud has. 8N1 is fixed text and does
  // not come from the record.
  std::snprintf(shown, sizeof shown, "%s %li 8N1", record.port.c_str(),
                static_cast<long>(record.baud));
  EXPECT_STREQ(shown, "com1 9600 8N1");
}

// The name has 66 characters, more than a 64-byte field could hold. Its vx3- prefix keeps it from
// being the path of a real device. It is passed as the given port, so no candidate list is needed.
TEST_F(SearchRecordTest, KeepsALongDevicePathWhole) {
  const std::string name = "vx3-/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ123-if00-port0";
  Attach({name});
  PortConnection record;
  std::string portText = name;
  ASSERT_EQ(SearchInstrument(record, portText), 1);
  EXPECT_EQ(record.port, name);
}

TEST_F(SearchRecordTest, FindsTheDemoInstrumentOnceItSwitchesItselfOn) {
  // "sim" comes on about a second after the probe raised RTS, as a real instrument would
  // when the user switches it on after pressing Scan.
  Timing().probeWindowMs.store(4000);
  // The 1500 ms window from SetUp would leave only about half a second after the switch-on, hence
  // the longer one. "sim" is registered here and not through Attach, so TearDown does not know the
  // name and the test has to remove it itself.
  sim::RegisterSimPort();
  SetPorts("sim");
  PortConnection record;
  std::string portText;
  const auto start = std::chrono::steady_clock::now();
  const int result = SearchInstrument(record, portText);
  const long long elapsed = searchtest::MsSince(start);
  UnregisterVirtualPort("sim");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(record.port, "sim");
  // At least 900 ms shows that the probe kept waiting for the switch-on, with some margin below
  // the nominal second. Under 3500 ms shows that the find ended it, not the 4000 ms window.
  EXPECT_GE(elapsed, 900);
  EXPECT_LT(elapsed, 3500) << "found before the window ended";
  // Both lines are matched as one string: with a single candidate nothing may be traced between
  // them.
  EXPECT_TRUE(Contains(Traced(), "found serial port at: sim\nstart thread for sim\n"));
}

#ifndef _WIN32
TEST_F(SearchRecordTest, ProbesOnAPseudoTerminalEndWithoutAFind) {
  // A pty has no modem lines: the probe must end on its own, traced, without a find.
  Pty pty;
  ASSERT_TRUE(pty.ok());
  PortConnection record{"previous", 4800};
  // Passing the pty as the given port makes it the only one probed.
  std::string portText = pty.path();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SearchInstrument(record, portText), 0);
  const long long elapsed = searchtest::MsSince(start);

  EXPECT_EQ(record.port, "previous");
  // Three windows are 4500 ms, a loose limit that allows a slow end but not a probe running far
  // past its window.
  EXPECT_LT(elapsed, kWindowMs * 3) << "no hang";
  const std::string trace = Traced();
  const std::string& name = pty.path();
  EXPECT_TRUE(Contains(trace, "start thread for " + name + "\n")) << trace;
  // Which ending appears depends on how the system answers modem-line calls on a pty: setting RTS
  // fails, another error is traced, or CTS never toggles and the window runs out. The macro name
  // in the second text is matched letter for letter, since macros are not expanded inside a string
  // literal.
  const bool ended = Contains(trace, "set RTS error on " + name + "\n") ||
                     Contains(trace, "error in __LINE__\n") ||
                     Contains(trace, "cts toggle timeout on " + name + " (count: 0\n");
  EXPECT_TRUE(ended) << trace;
}
#endif

}  // namespace

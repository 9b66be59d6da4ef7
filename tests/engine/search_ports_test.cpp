// The candidate list and the port list: VX3FLASH_PORTS parsing, the default names, and which
// candidates ListSerialPorts keeps.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include "support/Pty.h"
#endif
#include "search/SearchInstrument.h"
#include "search_test_support.h"
#include "serial/SerialPort.h"
#include "sim/Instrument.h"

namespace {

using Names = std::vector<std::string>;

// Adds nothing of its own: it gives these tests a separate suite name, while the inherited SetUp
// and TearDown save VX3FLASH_PORTS and put it back whatever list a test sets.
class CandidateTest : public searchtest::SearchFixture {};

struct ParseCase {
  const char* name;
  std::string value;
  Names expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class CandidateParseTest : public CandidateTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(CandidateParseTest, ReplacesTheWholeList) {
  SetPorts(GetParam().value);
  EXPECT_EQ(CandidatePortNames(), GetParam().expected);
}

// The separator goes before every item but the first, so Numbered(3, ",,") gives "p0,,p1,,p2" with
// no separator at either end.
std::string Numbered(int count, const std::string& separator) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? separator : "") + ("p" + std::to_string(i));
  return list;
}

Names NumberedNames(int count) {
  Names names;
  for (int i = 0; i < count; ++i) names.push_back("p" + std::to_string(i));
  return names;
}

// The last two cases pin the limit of 32. Forty names are cut to p0..p31. Thirty-three names
// joined by ",," make 65 items, 32 of them empty; if empty items counted, the list would stop at
// p15 instead of p31.
INSTANTIATE_TEST_SUITE_P(
    Values, CandidateParseTest,
    ::testing::Values(
        ParseCase{"OneName", "sim", {"sim"}},
        ParseCase{
            "KeepsTheOrder", "com5,/dev/pts/7,sim,com1", {"com5", "/dev/pts/7", "sim", "com1"}},
        ParseCase{"SkipsEmptyItems", ",com2,,com5,", {"com2", "com5"}},
        ParseCase{"OnlySeparatorsGiveNoCandidate", ",,,", {}},
        ParseCase{"AtMost32", Numbered(40, ","), NumberedNames(32)},
        ParseCase{"EmptyItemsDoNotCountTowardsTheLimit", Numbered(33, ",,"), NumberedNames(32)}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

void ExpectDefaultList(const Names& names) {
  // Has to be an ASSERT and come first: names[i] and begin() + 8 below are out of range for a
  // shorter list. It leaves only this helper, not the calling test.
  ASSERT_GE(names.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(names[i], "com" + std::to_string(i + 1));
  // Only existing USB serial devices follow, ttyUSB before ttyACM, each at most 0..7.
  Names rest(names.begin() + 8, names.end());
  EXPECT_LE(rest.size(), 16u);
  std::string previous;
  for (const std::string& name : rest) {
    // Either prefix is 11 characters long, so a size of 12 leaves room for exactly one digit.
    const bool usb = name.rfind("/dev/ttyUSB", 0) == 0 && name.size() == 12;
    const bool acm = name.rfind("/dev/ttyACM", 0) == 0 && name.size() == 12;
    EXPECT_TRUE((usb || acm) && name.back() >= '0' && name.back() <= '7') << name;
    EXPECT_LT(previous, name) << "in order";
#ifndef _WIN32
    // F_OK asks only whether the path exists, so a device the user may not open still belongs in
    // the list.
    EXPECT_EQ(access(name.c_str(), F_OK), 0) << name;
#endif
    previous = name;
  }
}

// The USB part depends on the machine running the test, so the helper checks the form of the names
// rather than a fixed list.
TEST_F(CandidateTest, UnsetGivesTheComNamesThenExistingUsbDevices) {
  searchtest::UnsetEnv("VX3FLASH_PORTS");
  ExpectDefaultList(CandidatePortNames());
}

// An empty value falls back to the defaults, unlike ",,,", which is a set value and gives no
// candidate at all.
TEST_F(CandidateTest, EmptyCountsAsUnset) {
  SetPorts("");
  ExpectDefaultList(CandidatePortNames());
}

// A port that only opens and closes, and counts any line-state call.
struct OpenCounter {
  std::mutex mutex;
  int opens = 0;
  int closes = 0;
  int lineCalls = 0;
};

// The counter is shared with the test through a shared_ptr, so the counts can still be read after
// the backend is destroyed; opened_ belongs to the single backend.
class CountingBackend : public SerialBackend {
 public:
  explicit CountingBackend(std::shared_ptr<OpenCounter> c) : c_(std::move(c)) {}
  int Open(const std::string&, const LineSettings&, int*) override {
    std::lock_guard<std::mutex> lock(c_->mutex);
    ++c_->opens;
    opened_ = true;
    return 0;
  }
  void Close() override {
    std::lock_guard<std::mutex> lock(c_->mutex);
    // A Close without an open behind it, or a second one, is not counted, so closes matches opens
    // only when each open was really undone.
    if (opened_) ++c_->closes;
    opened_ = false;
  }
  int SetBaudRate(int, int*) override { return 0; }
  int Read(char*, size_t, int*) override { return 0; }
  int WriteSome(const char*, size_t n, int*) override { return static_cast<int>(n); }
  void WaitReadable(int) override {}
  void WaitWritable(int) override {}
  int SetLineState(int, int*) override { return Count(); }
  int ClrLineState(int, int*) override { return Count(); }
  int GetLineState(int*) override { return Count(); }

 private:
  int Count() {
    std::lock_guard<std::mutex> lock(c_->mutex);
    if (opened_) ++c_->lineCalls;  // calls the open itself makes are not counted
    return 0;
  }
  std::shared_ptr<OpenCounter> c_;
  bool opened_ = false;
};

class ListPortsTest : public searchtest::SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    sim::Config config;
    config.waitingForCommands = false;
    sim::AttachPort("vx3-sim", std::make_shared<sim::Instrument>(config));
  }
  void TearDown() override {
    // Only one test registers this name, but removing it here keeps the registration from reaching
    // later tests even when that test stops early.
    UnregisterVirtualPort("vx3-listed");
    UnregisterVirtualPort("vx3-sim");
    SearchFixture::TearDown();
  }
};

TEST_F(ListPortsTest, KeepsTheCandidatesThatOpenInOrder) {
  auto counter = std::make_shared<OpenCounter>();
  RegisterVirtualPort("vx3-listed",
                      [counter] { return std::make_unique<CountingBackend>(counter); });
  // The name that cannot open sits between two that can, so a failed open must neither end the
  // walk nor disturb the order.
  std::string list = "vx3-listed,/nonexistent/vx3-missing,vx3-sim";
  Names expected{"vx3-listed", "vx3-sim"};
#ifndef _WIN32
  Pty pty;
  ASSERT_TRUE(pty.ok());
  list = pty.path() + "," + list;
  expected.insert(expected.begin(), pty.path());
#endif
  SetPorts(list);

  EXPECT_EQ(ListSerialPorts(), expected);
  // Locked only after ListSerialPorts has returned: the backend takes the same non-recursive mutex
  // in Open and Close, so holding it earlier would hang the test.
  std::lock_guard<std::mutex> lock(counter->mutex);
  EXPECT_EQ(counter->opens, 1);
  EXPECT_EQ(counter->closes, 1) << "closed at once";
  EXPECT_EQ(counter->lineCalls, 0) << "the list leaves the modem lines alone";
}

// SetUp has attached vx3-sim, yet it must not show up here, because only names among the
// candidates are tried.
TEST_F(ListPortsTest, NothingOpensGivesAnEmptyList) {
  SetPorts("/nonexistent/a,/nonexistent/b");
  EXPECT_TRUE(ListSerialPorts().empty());
}

TEST_F(ListPortsTest, LeavesEveryPortFreeForTheProbes) {
  // Both are exclusive while open: a port the list kept open would drop out the second time.
  std::string list = "vx3-sim";
#ifndef _WIN32
  Pty pty;
  ASSERT_TRUE(pty.ok());
  list += "," + pty.path();
#endif
  SetPorts(list);
  const Names first = ListSerialPorts();
  // Without this check two empty lists would compare equal below and the test would prove nothing.
  // A comma in the list means the pty was added, so two ports are expected instead of one.
  EXPECT_EQ(first.size(), list.find(',') == std::string::npos ? 1u : 2u);
  EXPECT_EQ(ListSerialPorts(), first);
}

}  // namespace

// Figures of the instrument search against simulated instruments: how long a find takes, and
// what the waiting caller and the probes cost in CPU while silent ports hold their windows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "search/SearchInstrument.h"
#include "search/SearchThread.h"
#include "serial/SerialPort.h"
#include "sim/Instrument.h"
#include "transfer/Timing.h"

namespace {

// The clock argument decides whose CPU time is read: the calling thread's or that of the whole
// process.
double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Puts a new simulated instrument behind a port name. The callers unregister the name after their
// search, so a later run starts with a fresh instrument.
std::shared_ptr<sim::Instrument> Attach(const std::string& name, sim::Handshake handshake,
                                        int ctsPhaseMs) {
  sim::Config config;
  config.waitingForCommands = false;
  config.handshake = handshake;
  config.ctsPhaseMs = ctsPhaseMs;
  auto instrument = std::make_shared<sim::Instrument>(config);
  sim::AttachPort(name, instrument);
  return instrument;
}

// Times the search with a new instrument and an empty record in each run. The figures need at
// least one run, since the median and the maximum index into the vector.
void FindTimes(int runs, int ctsPhaseMs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto instrument = Attach("bench-one", sim::Handshake::Normal, ctsPhaseMs);
    PortConnection record;
    std::string portText = "bench-one";
    const auto start = std::chrono::steady_clock::now();
    const int result = SearchInstrument(record, portText);
    // The time is taken before the port is unregistered, so the clean-up does not count. A run
    // without a find is still part of the figures.
    times.push_back(WallMs(start));
    UnregisterVirtualPort("bench-one");
    if (result != 1) std::printf("  run %d: no find\n", i);
  }
  std::sort(times.begin(), times.end());
  // The median is the upper middle value: with 20 runs it is times[10], the eleventh smallest.
  std::printf("find on one port, CTS phases of %d ms (%d runs): median %.1f ms, max %.1f ms\n",
              ctsPhaseMs, runs, times[times.size() / 2], times.back());
}

void SilentPorts(int ports, int windowMs) {
  // This setting is shared by the whole process, so it stays in force until ResetTiming at the end
  // of this function.
  Timing().probeWindowMs.store(windowMs);
  std::vector<std::shared_ptr<sim::Instrument>> instruments;
  std::string portText;
  for (int i = 0; i < ports; ++i) {
    const std::string name = "bench-silent" + std::to_string(i);
    instruments.push_back(Attach(name, sim::Handshake::Silent, 5));
  }
  std::string list;
  // Two ports give "bench-silent0,bench-silent1".
  for (int i = 0; i < ports; ++i) list += (i ? "," : "") + ("bench-silent" + std::to_string(i));
  // The ports are named through the environment here and portText stays empty, whereas FindTimes
  // names its port in portText.
  setenv("VX3FLASH_PORTS", list.c_str(), 1);

  PortConnection record;
  // The thread clock must be read on the thread that calls SearchInstrument. Its difference shows
  // what waiting costs the caller, while the process clock also counts the other threads.
  const double callerStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
  const double processStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  const auto start = std::chrono::steady_clock::now();
  const int result = SearchInstrument(record, portText);
  const double wall = WallMs(start);
  const double caller = CpuMs(CLOCK_THREAD_CPUTIME_ID) - callerStart;
  const double process = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  std::printf(
      "%d silent ports, window %d ms: result %d after %.0f ms; CPU of the waiting caller "
      "%.1f ms (%.1f%% of a core), of the whole search %.0f ms\n",
      ports, windowMs, result, wall, caller, 100.0 * caller / wall, process);
  for (int i = 0; i < ports; ++i) UnregisterVirtualPort("bench-silent" + std::to_string(i));
  unsetenv("VX3FLASH_PORTS");
  ResetTiming();
}

// A line whose CTS flips on every read and that records when the probe answered on RTS.
class FlippingLine : public SerialBackend {
 public:
  using Clock = std::chrono::steady_clock;
  // The two vectors are borrowed and must outlive the backend, which appends to them during the
  // probe.
  explicit FlippingLine(int exchanges, std::vector<double>* reactions, std::vector<double>* passes)
      : exchanges_(exchanges), reactions_(reactions), passes_(passes) {}
  int Open(const std::string&, const LineSettings&, int*) override { return 0; }
  void Close() override {}
  int SetBaudRate(int, int*) override { return 0; }
  int Read(char* buf, size_t n, int*) override {
    // No data comes until the line state has been read 9 + 2 * exchanges times, 40009 times for
    // 20000 exchanges. After that each read yields one 0x06.
    if (n == 0 || calls_ < 9 + 2 * exchanges_) return 0;
    buf[0] = 0x06;
    return 1;
  }
  int WriteSome(const char*, size_t n, int*) override { return static_cast<int>(n); }
  void WaitReadable(int) override {}
  void WaitWritable(int) override {}
  int SetLineState(int, int*) override { return Answer(); }
  int ClrLineState(int, int*) override { return Answer(); }
  // CTS is high on the first read, low on the second, and so on. The count is tested before it
  // grows, so the first pass recorded runs from the tenth read to the eleventh.
  int GetLineState(int*) override {
    const Clock::time_point now = Clock::now();
    if (calls_ > 9) passes_->push_back(Us(lastRead_, now));
    lastRead_ = now;
    return (calls_++ % 2 == 0) ? LINE_CTS : 0;
  }

 private:
  static double Us(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
  }
  // Serves both setting and clearing of a line. The count already includes the latest read here,
  // so reactions are recorded from the tenth read on.
  int Answer() {
    if (calls_ > 9) reactions_->push_back(Us(lastRead_, Clock::now()));
    return 0;
  }
  int exchanges_;
  std::vector<double>* reactions_;
  std::vector<double>* passes_;
  int calls_ = 0;
  Clock::time_point lastRead_{};
};

// Takes the values by copy so that sorting leaves the caller's order alone. The vector must not be
// empty; for 20000 values the 99% figure is v[19800].
void Percentiles(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %s (%zu): median %.2f us, 99%% %.2f us, max %.1f us\n", what, v.size(),
              v[v.size() / 2], v[v.size() * 99 / 100], v.back());
}

void RtsFollowsCts(int exchanges) {
  std::vector<double> reactions;
  std::vector<double> passes;
  // The factory captures the vectors by reference, which holds because both live until this
  // function returns.
  RegisterVirtualPort(
      "bench-flip", [&] { return std::make_unique<FlippingLine>(exchanges, &reactions, &passes); });
  SearchThread probe("bench-flip");
  probe.Start();
  // The vectors are read only after this wait, since the probe appends to them through the backend
  // while it runs.
  probe.Wait();
  UnregisterVirtualPort("bench-flip");
  std::printf("phase 2 on a line whose CTS flips on every read, %d exchanges: %s\n", exchanges,
              probe.FoundPort() ? "found" : "not found");
  Percentiles("CTS read to RTS answer", reactions);
  Percentiles("phase-2 pass", passes);
}

}  // namespace

int main() {
  FindTimes(20, 5);
  FindTimes(5, 50);
  SilentPorts(8, 2000);
  SilentPorts(32, 2000);
  RtsFollowsCts(20000);
  return 0;
}

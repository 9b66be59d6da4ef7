// Figures of the instrument search against simulated instruments: how long a find takes, and
// what the waiting caller and the probes cost in CPU while silent ports hold their windows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "search/SearchInstrument.h"
#include "serial/SerialPort.h"
#include "sim/Instrument.h"
#include "transfer/Timing.h"

namespace {

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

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

void FindTimes(int runs, int ctsPhaseMs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto instrument = Attach("bench-one", sim::Handshake::Normal, ctsPhaseMs);
    PortConnection record;
    std::string portText = "bench-one";
    const auto start = std::chrono::steady_clock::now();
    const int result = SearchInstrument(record, portText);
    times.push_back(WallMs(start));
    UnregisterVirtualPort("bench-one");
    if (result != 1) std::printf("  run %d: no find\n", i);
  }
  std::sort(times.begin(), times.end());
  std::printf("find on one port, CTS phases of %d ms (%d runs): median %.1f ms, max %.1f ms\n",
              ctsPhaseMs, runs, times[times.size() / 2], times.back());
}

void SilentPorts(int ports, int windowMs) {
  Timing().probeWindowMs.store(windowMs);
  std::vector<std::shared_ptr<sim::Instrument>> instruments;
  std::string portText;
  for (int i = 0; i < ports; ++i) {
    const std::string name = "bench-silent" + std::to_string(i);
    instruments.push_back(Attach(name, sim::Handshake::Silent, 5));
  }
  std::string list;
  for (int i = 0; i < ports; ++i) list += (i ? "," : "") + ("bench-silent" + std::to_string(i));
  setenv("VX3FLASH_PORTS", list.c_str(), 1);

  PortConnection record;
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

}  // namespace

int main() {
  FindTimes(20, 5);
  FindTimes(5, 50);
  SilentPorts(8, 2000);
  SilentPorts(32, 2000);
  return 0;
}

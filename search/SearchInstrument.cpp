/*
 * Turns a port choice into a filled connection record. Without a given port, the names from the
 * environment or the platform are narrowed to those that open; a given port is taken untested. The
 * candidates are probed in parallel, one thread each, and the finds are read only after the last
 * probe has ended.
 */
#include "search/SearchInstrument.h"

#include <cstdlib>
#include <memory>

#include "app/Trace.h"
#include "search/DefaultPorts.h"
#include "search/SearchThread.h"
#include "serial/SerialPort.h"
#include "serial/Timer.h"

PortConnection portConnection;

namespace {

constexpr size_t kMaxCandidates = 32;
constexpr int kFoundBaud = 9600;

}  // namespace

std::vector<std::string> CandidatePortNames() {
  const char* list = std::getenv("VX3FLASH_PORTS");
  if (list == nullptr || *list == '\0') return DefaultPortNames();
  std::vector<std::string> names;
  std::string item;
  // The terminating zero counts as a separator, so the last name is stored too. Empty items are
  // skipped: "com1,,com3" gives com1 and com3. Spaces stay part of a name.
  for (const char* p = list;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!item.empty() && names.size() < kMaxCandidates) names.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  return names;
}

std::vector<std::string> ListSerialPorts() {
  std::vector<std::string> ports;
  for (const std::string& name : CandidatePortNames()) {
    SerialPort port;
    // Opening is the test for presence. The port is exclusive while open, so it must be closed
    // before a probe can open it.
    if (port.Open(name.c_str()) == 0) {
      ports.push_back(name);
      port.Close();
    }
  }
  return ports;
}

int SearchInstrument(PortConnection& result, std::string& portText) {
  // The probes hold pointers into this list: it outlives every thread below.
  const std::vector<std::string> candidates =
      portText.empty() ? ListSerialPorts() : std::vector<std::string>{portText};
  if (candidates.empty()) return 0;
  const size_t n = candidates.size() < kMaxCandidates ? candidates.size() : kMaxCandidates;

  for (size_t i = 0; i < n; ++i) DebugPrint(1, "found serial port at: %s\n", candidates[i].c_str());

  std::vector<std::unique_ptr<SearchThread>> threads;
  std::vector<bool> started;
  for (size_t i = 0; i < n; ++i) {
    threads.push_back(std::make_unique<SearchThread>(candidates[i].c_str()));
    // A thread the system could not create has ended without a find.
    started.push_back(threads.back()->Start() >= 0);
  }

  for (;;) {
    size_t finished = 0;
    for (size_t i = 0; i < n; ++i) {
      // A thread that never started must count as finished, or this loop would not end.
      if (!started[i] || threads[i]->IsFinished()) ++finished;
    }
    if (finished == n) break;
    SleepMs(1);  // the probes own the window; this thread need not spin a core
  }

  bool found = false;
  for (size_t i = 0; i < n; ++i) {
    const char* port = threads[i]->FoundPort();
    if (port == nullptr) continue;
    result.port = port;  // a later find overwrites an earlier one
    result.baud = kFoundBaud;
    found = true;
  }

  // Ends the probes while the candidate names they point to still exist; result.port already holds
  // its own copy.
  threads.clear();
  return found ? 1 : 0;
}

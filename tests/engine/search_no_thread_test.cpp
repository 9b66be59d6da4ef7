// A probe thread the system refuses to create must count as ended without a find: the search
// returns instead of waiting for it for ever.
#include <gtest/gtest.h>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "search/SearchInstrument.h"
#include "sim/Instrument.h"
#include "transfer/Timing.h"

namespace {

// Runs in a child process: with the address space capped just above what is in use, no thread
// stack can be mapped, so every probe's Start fails.
[[noreturn]] void SearchWithoutThreads() {
  alarm(10);  // a search that waits for ever ends the child with SIGALRM
  Timing().probeWindowMs.store(5000);
  sim::Config config;
  config.waitingForCommands = false;
  for (const char* name : {"vx3-nothread1", "vx3-nothread2"}) {
    sim::AttachPort(name, std::make_shared<sim::Instrument>(config));
  }
  setenv("VX3FLASH_PORTS", "vx3-nothread1,vx3-nothread2", 1);
  PortConnection record{"previous", 4800};
  std::string portText;
  // Listing opens the ports and allocates what the search needs before the cap.
  if (ListSerialPorts().size() != 2) std::_Exit(4);

  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit cap{used + (2u << 20), used + (2u << 20)};
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(5);
  try {
    std::thread([] {}).join();
    std::_Exit(3);  // the cap did not stop thread creation: nothing to show
  } catch (const std::system_error&) {
  }

  const auto start = std::chrono::steady_clock::now();
  const int result = SearchInstrument(record, portText);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::fprintf(stderr, "result %d after %lld ms, record %s\n", result, static_cast<long long>(ms),
               record.port.c_str());
  std::_Exit(result == 0 && record.port == "previous" && ms < 2500 ? 0 : 1);
}

TEST(SearchWithoutThreadsTest, AProbeThatCannotStartCountsAsEndedWithoutAFind) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SearchWithoutThreads(), ::testing::ExitedWithCode(0), "result 0 after");
}

}  // namespace

#endif

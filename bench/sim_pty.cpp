// Runs the simulated instrument on a pseudo-terminal until interrupted, so that the real
// program can be tried against it by hand:
//   sim_pty [--unpaced] [--erase-ms N] [--fault NAME] [--image FILE]
// It prints the slave's path; on Ctrl-C it prints what it received and ends.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "serial/Timer.h"
#include "sim/Instrument.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) {
  interrupted = 1;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--unpaced] [--erase-ms N] [--fault NAME] [--image FILE]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sim::Config config;
  config.paced = true;
  config.eraseTimeMs = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--unpaced") {
      config.paced = false;
    } else if (arg == "--erase-ms" && hasValue) {
      config.eraseTimeMs = std::atoi(argv[++i]);
    } else if (arg == "--fault" && hasValue) {
      if (!sim::AddFaultByName(argv[++i], &config)) {
        std::fprintf(stderr, "no such fault: %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--image" && hasValue) {
      config.imageFile = argv[++i];
    } else {
      return Usage(argv[0]);
    }
  }

  auto instrument = std::make_shared<sim::Instrument>(config);
  sim::PtyInstrument pty(instrument);
  if (pty.Start() != 0) {
    std::perror("openpty");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s\n", pty.SlavePath().c_str());
  std::fflush(stdout);

  bool reported = false;
  while (!interrupted) {
    SleepMs(50);
    if (!reported && instrument->Started()) {
      std::fprintf(stderr, "started\n");
      reported = true;
    }
  }
  std::fprintf(stderr, "frames %zu, bytes %zu, image %zu bytes, rate %d, %s\n",
               instrument->FramesReceived().size(), instrument->Received().size(),
               instrument->Image().size(), instrument->BaudRate(),
               instrument->Started() ? "started" : "not started");
  return 0;
}

// The simulated instrument on the master side of a pseudo-terminal, as a program of its own:
// prints the slave's path, serves the update protocol until the instrument has started its new
// firmware (or a signal, or the time limit), then writes the firmware image it received.
//
//   sim-pty [--link PATH] [--image FILE] [--paced] [--erase-ms N] [--timeout SECONDS]
//
// --link makes PATH a symbolic link to the slave for as long as the program runs (Wine's COM1
// of a test prefix points there). Exit status: 0 when the instrument started its firmware,
// 1 when it did not, 2 on a usage or set-up error.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/Instrument.h"

namespace {

std::atomic<int> stopSignal{0};

void OnSignal(int number) {
  stopSignal.store(number);
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--link PATH] [--image FILE] [--paced] [--erase-ms N] "
               "[--timeout SECONDS]\n",
               program);
  return 2;
}

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link;
  std::string imagePath;
  sim::Config config;
  int timeoutSeconds = 120;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--link" && hasValue) {
      link = argv[++i];
    } else if (arg == "--image" && hasValue) {
      imagePath = argv[++i];
    } else if (arg == "--paced") {
      config.paced = true;
    } else if (arg == "--erase-ms" && hasValue) {
      config.eraseTimeMs = std::atoi(argv[++i]);
    } else if (arg == "--timeout" && hasValue) {
      timeoutSeconds = std::atoi(argv[++i]);
    } else {
      return Usage(argv[0]);
    }
  }
  // Already switched on and waiting for commands, as after a search found it.
  config.waitingForCommands = true;

  auto instrument = std::make_shared<sim::Instrument>(config);
  sim::PtyInstrument pty(instrument);
  if (pty.Start() != 0) {
    std::fprintf(stderr, "sim-pty: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
    return 2;
  }
  if (!link.empty()) {
    (void)unlink(link.c_str());
    if (symlink(pty.SlavePath().c_str(), link.c_str()) != 0) {
      std::fprintf(stderr, "sim-pty: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
      return 2;
    }
  }
  std::printf("%s\n", pty.SlavePath().c_str());
  std::fflush(stdout);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (!instrument->Started() && stopSignal.load() == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The start reply is on its way to the host: let it drain before the pty goes.
  if (instrument->Started()) std::this_thread::sleep_for(std::chrono::milliseconds(300));

  if (!link.empty()) (void)unlink(link.c_str());
  int status = instrument->Started() ? 0 : 1;
  if (!imagePath.empty() && !WriteImage(imagePath, instrument->Image())) {
    std::fprintf(stderr, "sim-pty: cannot write %s\n", imagePath.c_str());
    status = 2;
  }
  std::fprintf(stderr, "sim-pty: %s, %zu bytes received at %d baud\n",
               instrument->Started() ? "firmware started" : "firmware not started",
               instrument->Image().size(), instrument->BaudRate());
  return status;
}

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "cli/Console.h"
#include "transfer/Thread.h"

namespace {

std::atomic<int> stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free int");

void CountStopSignal(int) {
  stopSignals.fetch_add(1);
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

bool IsTerminal(FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

int TerminalColumns() {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = CountStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignals() {
  return stopSignals.load();
}

int StartWithoutStopSignals(Thread& thread) {
  const sigset_t set = StopSignalSet();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  const int started = thread.Start();  // the new thread inherits the mask
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

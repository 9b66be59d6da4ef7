/*
 * Counts Ctrl-C and SIGTERM instead of letting them end the process, and lets the main thread
 * sleep until one comes. The handler raises an atomic counter and writes to a pipe that
 * WaitForStopSignal polls. InstallStopHandlers must run before either takes effect.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "cli/Console.h"
#include "transfer/Thread.h"

namespace {

std::atomic<int> stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free int");

// The handler writes a byte here, so that the main thread wakes at once.
int wakeRead = -1, wakeWrite = -1;

void CountStopSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  stopSignals.fetch_add(1);
  if (wakeWrite >= 0) {
    const char byte = 1;
    (void)!write(wakeWrite, &byte, 1);
  }
  errno = saved;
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
  int fds[2];
  if (wakeWrite < 0 && pipe(fds) == 0) {
    for (int fd : fds) {
      // A full pipe must not block the handler; the byte lost then does not matter, since the
      // unread ones already wake poll.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  struct sigaction action = {};
  action.sa_handler = CountStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader that goes away (| head) must not end the process in the middle of an update.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignals() {
  return stopSignals.load();
}

int StartWithoutStopSignals(Thread& thread) {
  const sigset_t set = StopSignalSet();
  sigset_t old;
  // A stop signal that is held back here stays pending until the old mask is restored.
  pthread_sigmask(SIG_BLOCK, &set, &old);
  const int started = thread.Start();  // the new thread inherits the mask
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

bool WaitForStopSignal(int ms) {
  if (stopSignals.load() > 0) return true;
  if (wakeRead < 0) {
    usleep(static_cast<useconds_t>(ms) * 1000);
  } else {
    // The byte is never read out, so a signal that comes between the check above and poll still
    // makes poll return at once.
    pollfd fd = {wakeRead, POLLIN, 0};
    poll(&fd, 1, ms);
  }
  return stopSignals.load() > 0;
}

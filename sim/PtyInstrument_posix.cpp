// The simulated instrument on a pseudo-terminal's master side. A pty has no modem lines, so
// only the protocol runs here; the host's rate is read from the pty's termios, which both
// sides share.
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <pty.h>
#include <sys/prctl.h>
#else
#include <util.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <thread>

#include "serial/posix/PosixSerial.h"
#include "sim/Instrument.h"
#include "sim/InstrumentCore.h"
#include "transfer/ThreadPriority.h"

namespace sim {

namespace {

// Waits at most 10 ms at a time so that a stop request is seen soon.
constexpr auto kMaxWait = std::chrono::milliseconds(10);
// A reply goes to the host in one write once its last byte is due: one wake for the host
// instead of one per byte, and no byte ever early.
constexpr auto kGather = std::chrono::milliseconds(1);
constexpr auto kSpin = std::chrono::microseconds(60);

}  // namespace

struct PtyInstrument::Impl {
  std::shared_ptr<Instrument> instrument;
  int master = -1;
  int slave = -1;  // held open so the master never sees a hang-up between the host's opens
  std::atomic<bool> stop{false};
  std::thread thread;

  ~Impl() {
    stop = true;
    if (thread.joinable()) thread.join();
    CloseFds();
  }

  void CloseFds() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
  }

  int HostBaud() const {
    termios t;
    if (::tcgetattr(master, &t) != 0) return 0;
    return BaudFor(cfgetospeed(&t));
  }

  void Run() {
#if defined(__linux__)
    // Replies are due to the microsecond; the default 50 us timer slack would add up per block.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    RaiseCurrentThreadPriority();
    InstrumentCore& core = instrument->Core();
    int error = 0;
    int baud = HostBaud();
    core.HostOpen(baud, &error);
    std::deque<uint8_t> toHost;
    uint8_t buf[4096];
    while (!stop) {
      if (core.LineDropped()) {
        // The adapter is gone: the host's side of the pty sees the hang-up.
        CloseFds();
        while (!stop) std::this_thread::sleep_for(kMaxWait);
        return;
      }
      const int now = HostBaud();
      if (now != baud) {
        baud = now;
        core.HostSetBaud(baud, &error);
      }
      int n = core.HostRead(buf, sizeof buf, &error);
      if (n > 0) toHost.insert(toHost.end(), buf, buf + n);
      while (!toHost.empty()) {
        size_t chunk = 0;
        while (chunk < toHost.size() && chunk < sizeof buf) {
          buf[chunk] = toHost[chunk];
          ++chunk;
        }
        const ssize_t w = ::write(master, buf, chunk);
        if (w <= 0) break;  // the host's input queue is full: try again after the wait
        toHost.erase(toHost.begin(), toHost.begin() + w);
      }

      auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(kMaxWait);
      InstrumentCore::TimePoint when;
      bool byteDue = false;
      if (core.NextReadable(&when, kGather)) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            when - InstrumentCore::Clock::now());
        if (left < timeout) {
          timeout = std::max(left, std::chrono::nanoseconds::zero());
          byteDue = true;
        }
      }
      if (!toHost.empty()) timeout = std::min(timeout, std::chrono::nanoseconds(1000000));
      // A timer wakes a thread tens of microseconds late, more so in a virtual machine: sleep
      // until shortly before the due time and wait out the rest awake.
      const auto due = InstrumentCore::Clock::now() + timeout;
      auto sleep = timeout;
      if (byteDue) sleep = timeout > kSpin ? timeout - kSpin : std::chrono::nanoseconds::zero();
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(master, &readable);
      timespec ts;
      ts.tv_sec = static_cast<time_t>(sleep.count() / 1000000000);
      ts.tv_nsec = static_cast<long>(sleep.count() % 1000000000);
      const int ready = ::pselect(master + 1, &readable, nullptr, nullptr, &ts, nullptr);
      if (ready == 0 && byteDue) {
        while (InstrumentCore::Clock::now() < due) {
        }
      }
      if (ready > 0 && FD_ISSET(master, &readable)) {
        const ssize_t r = ::read(master, buf, sizeof buf);
        if (r > 0) {
          // The rate the host sent at: it set it before writing.
          const int sentAt = HostBaud();
          if (sentAt != baud) {
            baud = sentAt;
            core.HostSetBaud(baud, &error);
          }
          core.HostWrite(buf, static_cast<size_t>(r), &error);
        } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    }
    core.HostClose();
  }
};

PtyInstrument::PtyInstrument(std::shared_ptr<Instrument> instrument)
    : impl_(std::make_unique<Impl>()) {
  impl_->instrument = std::move(instrument);
}

PtyInstrument::~PtyInstrument() {
  impl_->stop = true;
  if (impl_->thread.joinable()) impl_->thread.join();
}

int PtyInstrument::Start() {
  if (impl_->thread.joinable()) return 0;
  char name[256] = {0};
  if (::openpty(&impl_->master, &impl_->slave, name, nullptr, nullptr) != 0) return -1;
  // Raw before any host opens the slave: no echo, no line editing, no CR/LF translation.
  termios t;
  if (::tcgetattr(impl_->master, &t) == 0) {
    ::cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    ::tcsetattr(impl_->master, TCSANOW, &t);
  }
  ::fcntl(impl_->master, F_SETFL, ::fcntl(impl_->master, F_GETFL) | O_NONBLOCK);
  ::fcntl(impl_->master, F_SETFD, FD_CLOEXEC);
  ::fcntl(impl_->slave, F_SETFD, FD_CLOEXEC);
  slavePath_ = name;
  try {
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl] { impl->Run(); });
  } catch (...) {
    impl_->CloseFds();
    return -1;
  }
  return 0;
}

}  // namespace sim

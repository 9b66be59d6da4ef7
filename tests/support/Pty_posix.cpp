/*
 * Opens a pseudo-terminal pair and gives tests timed reads and writes on its master end. The
 * master is non-blocking, so both loops try the call first, then poll for a limited time and check
 * a deadline. The slave descriptor stays open until destruction and also serves to query the line
 * speed.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

#include "serial/posix/PosixSerial.h"

Pty::Pty() {
  termios raw{};
  cfmakeraw(&raw);
  cfsetispeed(&raw, B9600);
  cfsetospeed(&raw, B9600);
  char name[256] = {0};
  int master = -1;
  int slave = -1;
  // On failure the members keep -1, so ok() is false and the destructor closes nothing.
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) return;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  master_ = master;
  slave_ = slave;
  path_ = name;
}

Pty::~Pty() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void Pty::CloseMaster() {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the same number again, which might by then belong to another
  // file.
  master_ = -1;
}

bool Pty::Write(const std::string& data) {
  size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (done < data.size()) {
    ssize_t put = write(master_, data.data() + done, data.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{master_, POLLOUT, 0};
    // Waits at most 10 ms at a time, so the five second deadline is checked regularly even if the
    // line stays full.
    poll(&p, 1, 10);
  }
  return true;
}

std::string Pty::Read(size_t n, int timeoutMs) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[512];
  while (got.size() < n) {
    // Never asks for more than is still missing, so bytes beyond n stay in the terminal for the
    // next call.
    size_t want = n - got.size() < sizeof buf ? n - got.size() : sizeof buf;
    ssize_t r = read(master_, buf, want);
    if (r > 0) {
      got.append(buf, static_cast<size_t>(r));
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // A real error ends the read early; the bytes that came before it are still returned.
    if (r < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
  return got;
}

int Pty::SlaveBaud() const {
  termios t;
  if (tcgetattr(slave_, &t) != 0) return 0;
  return BaudFor(cfgetospeed(&t));
}

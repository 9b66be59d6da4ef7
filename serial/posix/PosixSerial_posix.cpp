/*
 * Drives a serial device through termios, ioctl, read, write and poll on one non-blocking
 * descriptor. PosixSerial keeps it in fd_: Open stores it only once the device is locked and
 * configured, and Close sets it back to -1. Without it the transfer, rate and line-state calls
 * fail with EBADF and the waits return at once. Read and WriteSome give 0 when nothing can move
 * yet, and WaitReadable and WaitWritable cover the pause. Failures return -1 with an errno value
 * in *error.
 */
#include "serial/posix/PosixSerial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace {

struct RateSpeed {
  int baud;
  speed_t speed;
};

// Searched in both directions, by SpeedFor and BaudFor. A rate added here is accepted by Open and
// SetBaudRate with no other change in this backend.
const RateSpeed kRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Only DTR and RTS can be driven from this side; other bits in mask are ignored.
int ToModemBits(int mask) {
  int bits = 0;
  if (mask & LINE_DTR) bits |= TIOCM_DTR;
  if (mask & LINE_RTS) bits |= TIOCM_RTS;
  return bits;
}

// error may be null; the -1 lets a caller report and return in one statement.
int Fail(int* error, int number) {
  if (error) *error = number;
  return -1;
}

}  // namespace

// Raw 8-bit line: no echo, no signals, no translation; reads return at once (VMIN=VTIME=0).
bool SpeedFor(int baud, speed_t* speed) {
  for (const RateSpeed& r : kRates) {
    if (r.baud == baud) {
      *speed = r.speed;
      return true;
    }
  }
  // *speed is not written on this path, so test the result before using it.
  return false;
}

int BaudFor(speed_t speed) {
  for (const RateSpeed& r : kRates) {
    if (r.speed == speed) return r.baud;
  }
  return 0;
}

// Edits t in place, so the caller must fill it first, as Open does with tcgetattr. All refusals
// come before the first change: on false, t is as it was.
bool RawTermios(const LineSettings& s, termios* t) {
  speed_t speed;
  if (!SpeedFor(s.baudRate, &speed)) return false;
  tcflag_t size;
  switch (s.dataBits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return false;
  }
  if (s.stopBits != 1 && s.stopBits != 2) return false;

  t->c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE is a field of several bits. Without clearing it, a CS8 left by an earlier user would
  // survive or-ing in CS7.
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
  t->c_cflag &= ~CMSPAR;
#endif
#ifdef CRTSCTS
  t->c_cflag &= ~CRTSCTS;
  if (s.rtsCts) t->c_cflag |= CRTSCTS;
#endif
  // CREAD turns the receiver on; CLOCAL makes the line ignore the carrier signal, so a device
  // without DCD still works.
  t->c_cflag |= CREAD | CLOCAL | size;
  if (s.parity == PARITY_ODD) t->c_cflag |= PARENB | PARODD;
  if (s.parity == PARITY_EVEN) t->c_cflag |= PARENB;
  if (s.stopBits == 2) t->c_cflag |= CSTOPB;
  if (s.xonXoff) t->c_iflag |= IXON | IXOFF;
  // With both at zero, read gives 0 instead of waiting for a byte; Read has to tell that 0 from a
  // hang-up.
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
  cfsetispeed(t, speed);
  cfsetospeed(t, speed);
  return true;
}

PosixSerial::~PosixSerial() {
  Close();
}

int PosixSerial::Open(const std::string& device, const LineSettings& settings, int* error) {
  Close();
  // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the port from becoming
  // the process's controlling terminal.
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(error, errno);

  // The argument is evaluated before close runs, so close cannot overwrite the errno being
  // reported.
  auto refuse = [&](int number) {
    close(fd);
    return Fail(error, number);
  };
  // TIOCEXCL keeps other openers out (not root); the lock also keeps out root and anyone else
  // who asks for it.
  if (ioctl(fd, TIOCEXCL) != 0) return refuse(errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(errno == EWOULDBLOCK ? EBUSY : errno);

  termios t;
  if (tcgetattr(fd, &t) != 0) return refuse(errno);
  if (!RawTermios(settings, &t)) return refuse(EINVAL);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return refuse(errno);

  // A device without modem lines (a pseudo-terminal) refuses this; it still works.
  int bits = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIS, &bits);

#if defined(__linux__) && defined(ASYNC_LOW_LATENCY)
  // USB adapters otherwise hold a short reply back for up to 16 ms. Not every driver takes it.
  serial_struct ss;
  if (ioctl(fd, TIOCGSERIAL, &ss) == 0 && !(ss.flags & ASYNC_LOW_LATENCY)) {
    ss.flags |= ASYNC_LOW_LATENCY;
    (void)ioctl(fd, TIOCSSERIAL, &ss);
  }
#endif

  // From here the object owns the descriptor. Each failure above closed it and left fd_ at -1.
  fd_ = fd;
  return 0;
}

void PosixSerial::Close() {
  // Makes a repeated Close harmless: Open and the destructor both call it without checking.
  if (fd_ < 0) return;
  (void)ioctl(fd_, TIOCNXCL);
  close(fd_);  // also drops the lock
  fd_ = -1;
}

int PosixSerial::SetBaudRate(int baud, int* error) {
  if (fd_ < 0) return Fail(error, EBADF);
  speed_t speed;
  if (!SpeedFor(baud, &speed)) return Fail(error, EINVAL);
  termios old;
  if (tcgetattr(fd_, &old) != 0) return Fail(error, errno);
  // old stays unchanged so that it can be put back if the driver does not take the rate.
  termios t = old;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(error, errno);
  // tcsetattr succeeds when any part was taken: check the rate itself.
  termios now;
  if (tcgetattr(fd_, &now) != 0) return Fail(error, errno);
  // For example, if 921600 was asked for and the driver still reports 115200, the old settings
  // return and the caller gets EINVAL.
  if (cfgetospeed(&now) != speed) {
    (void)tcsetattr(fd_, TCSANOW, &old);
    return Fail(error, EINVAL);
  }
  return 0;
}

int PosixSerial::Read(char* buf, size_t n, int* error) {
  if (fd_ < 0) return Fail(error, EBADF);
  if (n == 0) return 0;
  ssize_t got = read(fd_, buf, n);
  if (got > 0) return static_cast<int>(got);
  if (got == 0) {
    // Nothing yet, or a line that is gone (adapter pulled, far end closed): a hung-up
    // terminal reads 0 for ever, so ask poll which it is.
    pollfd p{fd_, POLLIN, 0};
    // The zero timeout only looks: a silent but healthy line gives no hang-up flag and falls
    // through to 0.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return Fail(error, EIO);
    }
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return Fail(error, errno);
}

int PosixSerial::WriteSome(const char* buf, size_t n, int* error) {
  if (fd_ < 0) return Fail(error, EBADF);
  if (n == 0) return 0;
  // May take fewer than n bytes; the caller has to send the rest from buf plus the result.
  ssize_t put = write(fd_, buf, n);
  if (put >= 0) return static_cast<int>(put);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return Fail(error, errno);
}

void PosixSerial::WaitReadable(int ms) {
  // A negative timeout would make poll wait without limit, so it is turned away here.
  if (fd_ < 0 || ms <= 0) return;
  pollfd p{fd_, POLLIN, 0};
  (void)poll(&p, 1, ms);
}

void PosixSerial::WaitWritable(int ms) {
  if (fd_ < 0 || ms <= 0) return;
  pollfd p{fd_, POLLOUT, 0};
  (void)poll(&p, 1, ms);
}

// TIOCMBIS raises and TIOCMBIC drops just the given bits, so lines outside mask keep their state
// without being read first.
int PosixSerial::ModemBits(int request, int mask, int* error) {
  if (fd_ < 0) return Fail(error, EBADF);
  int bits = ToModemBits(mask);
  if (ioctl(fd_, request, &bits) != 0) return Fail(error, errno);
  return 0;
}

int PosixSerial::SetLineState(int mask, int* error) {
  return ModemBits(TIOCMBIS, mask, error);
}

int PosixSerial::ClrLineState(int mask, int* error) {
  return ModemBits(TIOCMBIC, mask, error);
}

// Reports input lines only: with CTS and DSR up the result is LINE_CTS | LINE_DSR. 0 means that
// none of the four is up, -1 a failure.
int PosixSerial::GetLineState(int* error) {
  if (fd_ < 0) return Fail(error, EBADF);
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return Fail(error, errno);
  int mask = 0;
  if (bits & TIOCM_CTS) mask |= LINE_CTS;
  if (bits & TIOCM_CAR) mask |= LINE_DCD;
  if (bits & TIOCM_RNG) mask |= LINE_RING;
  if (bits & TIOCM_DSR) mask |= LINE_DSR;
  return mask;
}

/*
 * Supplies the POSIX side of the platform layer: port names become device paths, the backend is a
 * PosixSerial, and the layer's own faults become errno values.
 */
#include <cerrno>

#include "serial/SerialPlatform.h"
#include "serial/posix/PosixSerial.h"

std::string SystemDeviceName(const std::string& name) {
  // "com1".."com8": the first eight on-board ports.
  if (name.size() == 4 && name.compare(0, 3, "com") == 0 && name[3] >= '1' && name[3] <= '8') {
    // Device numbers start at 0: "com1" gives /dev/ttyS0 and "com8" gives /dev/ttyS7.
    return "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1));
  }
  // Absolute paths pass unchanged; other names, "COM1" in capitals included, give an empty string.
  if (!name.empty() && name[0] == '/') return name;
  return std::string();
}

std::unique_ptr<SerialBackend> CreateSystemBackend() {
  return std::make_unique<PosixSerial>();
}

int SystemErrorFor(PortFault fault) {
  switch (fault) {
    case PortFault::NotFound:
      return ENOENT;
    case PortFault::NotOpen:
      return EBADF;
    case PortFault::InvalidArgument:
      return EINVAL;
    case PortFault::TimedOut:
      return ETIMEDOUT;
  }
  return EINVAL;
}

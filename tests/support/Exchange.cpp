/*
 * Writes one frame and reads up to three reply bytes, with a one-shot timer setting the flag
 * handed to the read. The timer starts only after the whole frame was accepted, so ms covers the
 * reply alone.
 */
#include "support/Exchange.h"

#include <atomic>

#include "serial/Timer.h"

std::vector<uint8_t> Exchange(SerialPort& port, const std::vector<uint8_t>& frame, int ms) {
  if (port.Write(reinterpret_cast<const char*>(frame.data()), frame.size()) !=
      static_cast<int>(frame.size()))
    return {};
  char buf[16];
  std::atomic<int> expired{0};
  OneShotTimer timer(ms, expired);
  const int n = port.ReadUntil(buf, 3, &expired, true);
  if (n <= 0) return {};
  return std::vector<uint8_t>(buf, buf + n);
}

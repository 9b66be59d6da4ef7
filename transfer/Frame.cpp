/*
 * Packs payloads into frames and moves them over a serial port. Sending and reading each run under
 * a one-shot timer whose flag ends the transfer, so fewer bytes than asked may come back and the
 * caller has to compare the count.
 */
#include "transfer/Frame.h"

#include <atomic>

#include "serial/SerialPort.h"
#include "serial/Timer.h"

uint8_t FrameXor(const uint8_t* bytes, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= bytes[i];
  return x;
}

int BuildFrame(const uint8_t* payload, int n, uint8_t* out) {
  // The length byte counts itself and the XOR, so 253 + 2 = 255 is the most it can hold.
  if (n < 0 || n > kMaxPayload) return -1;
  const int length = n + 2;
  out[0] = static_cast<uint8_t>(length);
  for (int i = 0; i < n; ++i) out[1 + i] = payload[i];
  out[length - 1] = FrameXor(out, static_cast<size_t>(length - 1));
  return length;
}

int SendFrame(SerialPort& port, const uint8_t* payload, int n, int timeoutMs) {
  uint8_t frame[kMaxPayload + 2];
  const int length = BuildFrame(payload, n, frame);
  if (length < 0) return -1;
  std::atomic<int> expired{0};
  OneShotTimer timer(timeoutMs, expired);
  return port.WriteUntil(reinterpret_cast<const char*>(frame), static_cast<size_t>(length),
                         &expired);
}

int ReadReply(SerialPort& port, uint8_t* buffer, int n, int timeoutMs) {
  std::atomic<int> expired{0};
  OneShotTimer timer(timeoutMs, expired);
  return port.ReadUntil(reinterpret_cast<char*>(buffer), static_cast<size_t>(n), &expired, true);
}

// Reads two bytes of buffer whatever length says, so both must exist.
int CheckReply(const uint8_t* buffer, int length, int status) {
  return (buffer[0] == length && buffer[1] == status) ? 0 : -1;
}

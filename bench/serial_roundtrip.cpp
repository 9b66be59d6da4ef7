// Round trip of one block as the transfer does it: a 133-byte frame out with write-until,
// the 3-byte reply in with the polite read-until, each under its own 1000 ms timer. A peer
// thread on the master side of a pseudo-terminal answers every frame at once, so the figures
// are the layer's own latency.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "serial/SerialPort.h"
#include "serial/Timer.h"

namespace {

constexpr int kFrames = 5000;
constexpr size_t kFrameSize = 133;
constexpr size_t kReplySize = 3;

// Plays the instrument: gathers bytes until a whole frame is there, then answers it. It returns
// when stop is set, on end of file, or on an error other than EAGAIN or EINTR.
void Peer(int master, std::atomic<int>* stop, std::atomic<int>* answered) {
  char frame[kFrameSize];
  size_t have = 0;
  while (!stop->load()) {
    pollfd p{master, POLLIN, 0};
    // The 10 ms limit lets the loop look at stop again even when no data comes.
    if (poll(&p, 1, 10) <= 0) continue;
    // Asking only for the missing bytes keeps the start of a following frame out of this one.
    ssize_t got = read(master, frame + have, kFrameSize - have);
    if (got <= 0) {
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return;
    }
    have += static_cast<size_t>(got);
    if (have < kFrameSize) continue;
    have = 0;
    // The reply carries the frame's second byte back so that main can match it. Frame 5 has
    // frame[1] = 6 and gets 06 06 00.
    const char reply[kReplySize] = {0x06, frame[1], static_cast<char>(0x06 ^ frame[1])};
    if (write(master, reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) return;
    answered->fetch_add(1);
  }
}

}  // namespace

int main() {
  // Raw mode keeps the terminal from echoing, translating or acting on frame bytes, which take on
  // all 256 values.
  termios raw{};
  cfmakeraw(&raw);
  char name[256] = {0};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  SerialPort port;
  LineSettings settings;
  settings.baudRate = 115200;
  if (port.Open(name, &settings) != 0) {
    std::fprintf(stderr, "open %s failed: errno %d\n", name, port.LastError());
    return 1;
  }

  std::atomic<int> stop{0};
  std::atomic<int> answered{0};
  std::thread peer(Peer, master, &stop, &answered);

  std::vector<double> us;
  us.reserve(kFrames);
  int failures = 0;
  char frame[kFrameSize];
  for (int i = 0; i < kFrames; ++i) {
    // The bytes shift by one from frame to frame, so a reply left over from the previous frame
    // fails the reply[1] comparison.
    for (size_t k = 0; k < kFrameSize; ++k) frame[k] = static_cast<char>(i + k);
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> writeExpired{0};
    int put;
    {
      // The inner block ends the timer as soon as the write is over, and writeExpired is declared
      // outside it so that the flag outlives the timer.
      OneShotTimer timer(1000, writeExpired);
      put = port.WriteUntil(frame, kFrameSize, &writeExpired);
    }
    char reply[kReplySize] = {0};
    std::atomic<int> readExpired{0};
    int got;
    {
      OneShotTimer timer(1000, readExpired);
      got = port.ReadUntil(reply, kReplySize, &readExpired, true);
    }
    const auto end = std::chrono::steady_clock::now();
    if (put != static_cast<int>(kFrameSize) || got != static_cast<int>(kReplySize) ||
        reply[1] != frame[1]) {
      // A failed exchange is counted but its time is left out, so a timeout does not distort the
      // figures.
      ++failures;
      continue;
    }
    us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }

  // The peer must have ended before the descriptors are closed, because it polls and reads the
  // master until it sees stop.
  stop.store(1);
  peer.join();
  port.Close();
  close(slave);
  close(master);

  if (us.empty()) {
    std::fprintf(stderr, "no round trip succeeded\n");
    return 1;
  }
  double sum = 0;
  for (double v : us) sum += v;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    // With 5000 times, at(0.5) is us[2500]; the minimum keeps the index in range for q = 1.
    return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))];
  };
  std::printf("frames=%d answered=%d failed=%d\n", kFrames, answered.load(), failures);
  std::printf("min_us=%.0f p50_us=%.0f p90_us=%.0f max_us=%.0f\n", us.front(), at(0.5), at(0.9),
              us.back());
  std::printf("roundtrip mean_us=%.0f p99_us=%.0f\n", sum / us.size(), at(0.99));
  // 0 means that every exchange succeeded, 2 that some failed; 1 is used above when set-up fails
  // or no exchange succeeds.
  return failures == 0 ? 0 : 2;
}

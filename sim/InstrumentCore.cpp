// The wire between host and instrument: times, rates, and the host's calls.
#include "sim/InstrumentCore.h"

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

// A receiver drops a half frame after this much silence.
constexpr auto kFrameGap = std::chrono::milliseconds(50);

// What a UART at one rate makes of a byte sent at another: deterministic noise.
uint8_t Garble(uint8_t value, int sentBaud, int seenBaud) {
  uint32_t h =
      value * 0x9E3779B1u ^ static_cast<uint32_t>(sentBaud) * 31u ^ static_cast<uint32_t>(seenBaud);
  h ^= h >> 15;
  uint8_t g = static_cast<uint8_t>(h ^ (h >> 8));
  return g == value ? static_cast<uint8_t>(g ^ 0x5A) : g;
}

void SetError(int* error, int value) {
  if (error) *error = value;
}

}  // namespace

InstrumentCore::InstrumentCore(Config config) : config_(std::move(config)) {
  power_ = config_.waitingForCommands ? Power::Ready : Power::Off;
}

std::chrono::nanoseconds InstrumentCore::ByteTime(int baud) const {
  if (!config_.paced || baud <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

InstrumentCore::TimePoint InstrumentCore::NextEvent() const {
  TimePoint next = hsAt_;
  if (switchPending_) next = std::min(next, switchAt_);
  if (!inbound_.empty()) next = std::min(next, inbound_.front().at);
  return next;
}

InstrumentCore::TimePoint InstrumentCore::NextOutput() const {
  TimePoint next = hsAt_;
  if (switchPending_) next = std::min(next, switchAt_);
  if (!outbound_.empty()) next = std::min(next, outbound_.front().at);
  // A reply can follow only the byte that completes a frame, so a waiter sleeps through the
  // bytes before it instead of waking for each.
  if (!inbound_.empty()) {
    const size_t length = partial_.empty() ? inbound_.front().value : partial_[0];
    const size_t have = partial_.size();
    size_t index = 0;
    if (length > have + 1) index = length - have - 1;
    if (index >= inbound_.size()) index = inbound_.size() - 1;
    next = std::min(next, inbound_[index].at);
  }
  return next;
}

void InstrumentCore::AdvanceTo(TimePoint now) {
  for (;;) {
    const TimePoint next = NextEvent();
    if (next > now) break;
    // At equal times a rate switch comes first: the byte after it already meets the new rate.
    if (switchPending_ && switchAt_ == next) {
      baud_ = switchTo_;
      switchPending_ = false;
    } else if (hsAt_ == next) {
      HandshakeEvent(next);
    } else {
      const Arrival a = inbound_.front();
      inbound_.pop_front();
      ReceiveByte(a);
    }
  }
  DeliverTo(now);
}

void InstrumentCore::ReceiveByte(const Arrival& a) {
  const bool garbled = a.baud != baud_;
  received_.push_back(ReceivedByte{a.value, a.baud, garbled});
  if (power_ == Power::Armed && config_.handshakeOnRtsRise) {
    // The demo was spoken to before it switched itself on: it stays as it is.
    power_ = Power::Ready;
    hsAt_ = TimePoint::max();
  }
  if (power_ != Power::Ready || garbled) {
    // A framing error breaks the frame in progress; a switched-off instrument hears nothing.
    partial_.clear();
    lastByteAt_ = a.at;
    return;
  }
  if (!partial_.empty() && a.at - lastByteAt_ > kFrameGap) partial_.clear();
  lastByteAt_ = a.at;
  if (partial_.empty()) {
    if (a.value < 3) return;  // no frame is that short: wait for a length byte
    partialBaud_ = a.baud;
  }
  partial_.push_back(a.value);
  if (partial_.size() == partial_[0]) {
    std::vector<uint8_t> frame;
    frame.swap(partial_);
    HandleFrame(frame, partialBaud_, a.at);
  }
}

InstrumentCore::TimePoint InstrumentCore::Send(const std::vector<uint8_t>& bytes, TimePoint ready) {
  TimePoint t = std::max(ready, txEnd_);
  const auto byteTime = ByteTime(baud_);
  for (uint8_t b : bytes) {
    t += byteTime;
    outbound_.push_back(OutByte{t, b, baud_});
  }
  txEnd_ = t;
  readable_.notify_all();
  return t;
}

void InstrumentCore::DeliverTo(TimePoint now) {
  while (!outbound_.empty() && outbound_.front().at <= now) {
    const OutByte b = outbound_.front();
    outbound_.pop_front();
    if (!hostOpen_) continue;  // nobody listens: the byte is lost
    hostRx_.push_back(b.baud == hostBaud_ ? b.value : Garble(b.value, b.baud, hostBaud_));
  }
}

int InstrumentCore::HostOpen(int baud, int* error) {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Clock::now();
  AdvanceTo(now);
  if (dropped_) {
    SetError(error, EIO);
    return -1;
  }
  if (hostOpen_) {
    SetError(error, EBUSY);
    return -1;
  }
  hostOpen_ = true;
  hostBaud_ = baud;
  hostRx_.clear();
  hostTxEnd_ = std::max(hostTxEnd_, now);  // bytes of an earlier open may still be on the way
  dtr_ = true;
  if (config_.handshakeOnRtsRise && power_ != Power::Ready && power_ != Power::Armed) {
    // The demo left in the middle of a handshake that nobody finishes: the next probe gets
    // a fresh one.
    power_ = Power::Ready;
    cts_ = false;
    hsAt_ = TimePoint::max();
  }
  if (!rts_) {
    rts_ = true;
    OnRtsChanged(now);
  }
  return 0;
}

void InstrumentCore::HostClose() {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Clock::now();
  AdvanceTo(now);
  if (!hostOpen_) return;
  hostOpen_ = false;
  hostRx_.clear();
  dtr_ = false;
  if (rts_) {
    rts_ = false;
    OnRtsChanged(now);
  }
}

int InstrumentCore::HostSetBaud(int baud, int* error) {
  std::lock_guard<std::mutex> lock(mu_);
  AdvanceTo(Clock::now());
  if (dropped_) {
    SetError(error, EIO);
    return -1;
  }
  hostBaud_ = baud;
  return 0;
}

int InstrumentCore::HostWrite(const uint8_t* data, size_t n, int* error) {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Clock::now();
  AdvanceTo(now);
  if (dropped_) {
    SetError(error, EIO);
    return -1;
  }
  const auto byteTime = ByteTime(hostBaud_);
  TimePoint t = std::max(now, hostTxEnd_);
  for (size_t i = 0; i < n; ++i) {
    t += byteTime;
    inbound_.push_back(Arrival{t, data[i], hostBaud_});
  }
  hostTxEnd_ = t;
  AdvanceTo(now);
  readable_.notify_all();
  return static_cast<int>(n);
}

int InstrumentCore::HostRead(uint8_t* buf, size_t n, int* error) {
  std::lock_guard<std::mutex> lock(mu_);
  AdvanceTo(Clock::now());
  if (dropped_) {
    SetError(error, EIO);
    return -1;
  }
  const size_t count = std::min(n, hostRx_.size());
  std::copy(hostRx_.begin(), hostRx_.begin() + static_cast<std::ptrdiff_t>(count), buf);
  hostRx_.erase(hostRx_.begin(), hostRx_.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<int>(count);
}

int InstrumentCore::HostSetLines(int mask, bool on, int* error) {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Clock::now();
  AdvanceTo(now);
  if (dropped_) {
    SetError(error, EIO);
    return -1;
  }
  if (mask & LINE_DTR) dtr_ = on;
  if ((mask & LINE_RTS) && rts_ != on) {
    rts_ = on;
    OnRtsChanged(now);
  }
  return 0;
}

int InstrumentCore::HostGetLines(int* error) {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Clock::now();
  AdvanceTo(now);
  if (dropped_) {
    SetError(error, EIO);
    return -1;
  }
  const bool cts = cts_ || config_.handshake == Handshake::CtsStuckOn;
  if (power_ == Power::Toggling && !phaseSampled_) {
    // A phase ends only once the host has seen it, so a host thread that was held up by a
    // loaded machine still counts every phase.
    phaseSampled_ = true;
    hsAt_ = std::max(phaseStart_ + std::chrono::milliseconds(config_.ctsPhaseMs), now);
  }
  return cts ? LINE_CTS : 0;
}

void InstrumentCore::HostWaitReadable(int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  const TimePoint deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    const TimePoint now = Clock::now();
    AdvanceTo(now);
    if (dropped_ || !hostRx_.empty() || now >= deadline) return;
    readable_.wait_until(lock, std::min(deadline, NextOutput()));
  }
}

bool InstrumentCore::NextReadable(TimePoint* when, std::chrono::nanoseconds gather) {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Clock::now();
  AdvanceTo(now);
  TimePoint next = NextOutput();
  if (!outbound_.empty() && outbound_.front().at == next) {
    const TimePoint limit = next + gather;
    for (const OutByte& b : outbound_) {
      if (b.at > limit) break;
      next = b.at;
    }
  }
  if (!hostRx_.empty()) next = now;
  if (next == TimePoint::max()) return false;
  *when = next;
  return true;
}

bool InstrumentCore::LineDropped() {
  return Present([this] { return dropped_; });
}

std::vector<ReceivedByte> InstrumentCore::Received() {
  return Present([this] { return received_; });
}

std::vector<Frame> InstrumentCore::FramesReceived() {
  return Present([this] { return frames_; });
}

std::vector<uint8_t> InstrumentCore::Image() {
  return Present([this] { return ImageLocked(); });
}

int InstrumentCore::BaudRate() {
  return Present([this] { return baud_; });
}

bool InstrumentCore::Started() {
  return Present([this] { return started_; });
}

bool InstrumentCore::WaitingForCommands() {
  return Present([this] { return power_ == Power::Ready; });
}

}  // namespace sim

// The power-on handshake: switched on by the host's RTS, the instrument toggles CTS, follows
// the host's RTS answer for a few exchanges and sends its first byte.
#include "sim/InstrumentCore.h"

namespace sim {

namespace {

constexpr auto kReaction = std::chrono::milliseconds(1);  // from an RTS change to CTS
constexpr int kExchanges = 2;
constexpr int kLastOnPhase = 8;  // phases 0, 2, 4, 6, 8 are the five on-phases
constexpr size_t kFloodBytes = 12;
constexpr uint8_t kFloodByte = 0x55;
constexpr uint8_t kFirstByte = 0x06;

}  // namespace

void InstrumentCore::OnRtsChanged(TimePoint t) {
  const auto switchOn = t + std::chrono::milliseconds(config_.switchOnDelayMs);
  switch (power_) {
    case Power::Off:
      if (rts_) {
        power_ = Power::Armed;
        hsAt_ = switchOn;
      }
      break;
    case Power::Armed:
      // RTS dropped before the instrument came on (a port list opening and closing the port).
      if (!rts_) {
        power_ = config_.handshakeOnRtsRise ? Power::Ready : Power::Off;
        hsAt_ = TimePoint::max();
      }
      break;
    case Power::Ready:
      if (rts_ && config_.handshakeOnRtsRise) {
        power_ = Power::Armed;
        hsAt_ = switchOn;
      }
      break;
    case Power::FollowOff:
      hsAt_ = rts_ ? TimePoint::max() : t + kReaction;
      break;
    case Power::FollowOn:
      hsAt_ = rts_ ? t + kReaction : TimePoint::max();
      break;
    case Power::Toggling:
    case Power::Dead:
      break;
  }
}

void InstrumentCore::SwitchOn(TimePoint t) {
  baud_ = 9600;
  switchPending_ = false;
  partial_.clear();
  nextBlock_ = 0;
  checksumWritten_ = false;
  started_ = false;
  cts_ = false;
  hsAt_ = TimePoint::max();
  switch (config_.handshake) {
    case Handshake::Normal:
    case Handshake::NoFirstByte:
    case Handshake::FloodBeforePhase2:
      power_ = Power::Toggling;
      EnterPhase(0, t);
      break;
    case Handshake::CtsStuckOn:
    case Handshake::Silent:
      power_ = Power::Dead;
      break;
  }
}

void InstrumentCore::EnterPhase(int phase, TimePoint t) {
  phase_ = phase;
  phaseStart_ = t;
  phaseSampled_ = false;
  hsAt_ = TimePoint::max();
  if (phase == kLastOnPhase) {
    // The fifth on-phase lasts until the host answers it by releasing RTS.
    cts_ = true;
    power_ = Power::FollowOff;
    exchanges_ = 0;
    if (!rts_) hsAt_ = t + kReaction;
    return;
  }
  cts_ = phase % 2 == 0;
  if (phase == kLastOnPhase - 1 && config_.handshake == Handshake::FloodBeforePhase2)
    Send(std::vector<uint8_t>(kFloodBytes, kFloodByte), t);
}

void InstrumentCore::HandshakeEvent(TimePoint t) {
  switch (power_) {
    case Power::Armed:
      SwitchOn(t);
      break;
    case Power::Toggling:
      if (phase_ == kLastOnPhase - 1 && t < txEnd_) {
        hsAt_ = txEnd_;  // the flood is all out before phase 2 begins
        break;
      }
      EnterPhase(phase_ + 1, t);
      break;
    case Power::FollowOff:  // the host released RTS
      cts_ = false;
      power_ = Power::FollowOn;
      hsAt_ = rts_ ? t + kReaction : TimePoint::max();
      break;
    case Power::FollowOn:  // the host asserted RTS
      if (++exchanges_ < kExchanges) {
        cts_ = true;
        power_ = Power::FollowOff;
        hsAt_ = rts_ ? TimePoint::max() : t + kReaction;
        break;
      }
      hsAt_ = TimePoint::max();
      if (config_.handshake == Handshake::NoFirstByte) {
        power_ = Power::Dead;
        break;
      }
      power_ = Power::Ready;
      Send({kFirstByte}, t);
      break;
    case Power::Off:
    case Power::Ready:
    case Power::Dead:
      hsAt_ = TimePoint::max();
      break;
  }
}

}  // namespace sim

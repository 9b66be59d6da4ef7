// The instrument's side of the cable as a discrete-time model. Nothing runs on its own: every
// host call first brings the instrument up to the present (bytes arriving, frames parsed,
// replies queued with the times they become readable, CTS phases, rate switches), so the model
// needs no thread in-process. One mutex guards all of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "sim/Instrument.h"

namespace sim {

class InstrumentCore {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  explicit InstrumentCore(Config config);
  InstrumentCore(const InstrumentCore&) = delete;
  InstrumentCore& operator=(const InstrumentCore&) = delete;

  // The host's end of the cable. Each returns -1 with *error = EIO once the line is dropped.
  // Open: exclusive (EBUSY while open); raises DTR and RTS as a serial driver does.
  int HostOpen(int baud, int* error);
  // Drops DTR and RTS; bytes arriving while closed are lost.
  void HostClose();
  int HostSetBaud(int baud, int* error);
  // Takes all n bytes; they reach the instrument 10 bit times apiece later when paced.
  int HostWrite(const uint8_t* data, size_t n, int* error);
  int HostRead(uint8_t* buf, size_t n, int* error);
  // on: SetLineState, off: ClrLineState. Only DTR and RTS mean anything.
  int HostSetLines(int mask, bool on, int* error);
  // LINE_CTS when the instrument holds CTS on.
  int HostGetLines(int* error);
  // Returns as soon as a byte is readable, the line dropped, or ms passed.
  void HostWaitReadable(int ms);
  // The time the next queued byte becomes readable; false when nothing is queued. With gather,
  // the time the last byte of a burst that follows within gather is readable, so a runner can
  // hand a reply over in one piece, never before its last byte is due.
  bool NextReadable(TimePoint* when,
                    std::chrono::nanoseconds gather = std::chrono::nanoseconds::zero());
  bool LineDropped();

  // The records; these too bring the instrument up to now.
  std::vector<ReceivedByte> Received();
  std::vector<Frame> FramesReceived();
  std::vector<uint8_t> Image();
  int BaudRate();
  bool Started();
  // True once the instrument has finished its power-on handshake (or never needed one).
  bool WaitingForCommands();

 private:
  struct Arrival {
    TimePoint at;
    uint8_t value;
    int baud;
  };
  struct OutByte {
    TimePoint at;
    uint8_t value;
    int baud;
  };
  enum class Power {
    Off,        // switched off: no CTS, no answer
    Armed,      // the host raised RTS; switches on at hsAt_
    Toggling,   // CTS phases; phase_ counts them (even = on)
    FollowOff,  // CTS on, waiting for the host to release RTS
    FollowOn,   // CTS off, waiting for the host to assert RTS
    Dead,       // a fault variant's end: never answers
    Ready,      // waiting for commands
  };

  // A record read under the lock, with the model first brought up to the present.
  template <typename Read>
  auto Present(Read read) {
    std::lock_guard<std::mutex> lock(mu_);
    AdvanceTo(std::chrono::steady_clock::now());
    return read();
  }

  // All with mu_ held.
  void AdvanceTo(TimePoint now);
  void ReceiveByte(const Arrival& a);
  void HandleFrame(const std::vector<uint8_t>& frame, int baud, TimePoint t);
  // Queues bytes for the host, the first not before ready; returns the time the last leaves.
  TimePoint Send(const std::vector<uint8_t>& bytes, TimePoint ready);
  void DeliverTo(TimePoint now);
  TimePoint NextEvent() const;
  // The earliest time a byte for the host may appear; never later than the true time.
  TimePoint NextOutput() const;
  void HandshakeEvent(TimePoint t);
  void OnRtsChanged(TimePoint t);
  void SwitchOn(TimePoint t);
  void EnterPhase(int phase, TimePoint t);
  std::chrono::nanoseconds ByteTime(int baud) const;
  std::vector<uint8_t> ImageLocked() const;
  uint32_t ImageChecksum() const;
  void WriteImageFile() const;

  const Config config_;
  mutable std::mutex mu_;
  std::condition_variable readable_;

  // Wire from the host.
  std::deque<Arrival> inbound_;
  TimePoint hostTxEnd_{};
  int hostBaud_ = 9600;
  bool hostOpen_ = false;
  bool rts_ = false;
  bool dtr_ = false;
  bool dropped_ = false;

  // Wire to the host.
  std::deque<OutByte> outbound_;
  std::deque<uint8_t> hostRx_;
  TimePoint txEnd_{};

  // Receiver and protocol state.
  int baud_ = 9600;
  bool switchPending_ = false;
  TimePoint switchAt_{};
  int switchTo_ = 9600;
  std::vector<uint8_t> partial_;
  int partialBaud_ = 0;
  TimePoint lastByteAt_{};
  int blockFrames_ = 0;  // block frames received, the index of the next
  int nextBlock_ = 0;
  std::map<int, std::vector<uint8_t>> blocks_;
  bool checksumWritten_ = false;
  uint32_t storedChecksum_ = 0;
  bool started_ = false;

  // Power-on handshake.
  Power power_ = Power::Ready;
  TimePoint hsAt_ = TimePoint::max();
  bool cts_ = false;
  int phase_ = 0;
  TimePoint phaseStart_{};
  bool phaseSampled_ = false;
  int exchanges_ = 0;

  std::vector<ReceivedByte> received_;
  std::vector<Frame> frames_;
};

}  // namespace sim

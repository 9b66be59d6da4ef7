// The simulated instrument: the instrument's side of the update protocol and of the power-on
// handshake, with a switch for every fault the tests need. It records every byte it received
// with the rate it was sent at, and keeps the firmware image it received.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "serial/SerialPort.h"

namespace sim {

enum class Command : uint8_t {
  SetBaud = 0x04,
  Erase = 0x13,
  Block = 0x17,
  WriteChecksum = 0x16,
  TestChecksum = 0x15,
  Start = 0x03,
};

// Overrides how the instrument answers a command. The command is still carried out (a block
// kept, a rate switched after the reply) unless the reply given begins 03 14, a refusal.
struct ReplyRule {
  Command command = Command::SetBaud;
  int blockIndex = -1;         // Block only: the n-th block frame received (from 0); -1 every one
  bool silent = false;         // no reply at all
  std::vector<uint8_t> reply;  // when not empty, sent instead of the normal reply
  int delayMs = 0;             // the reply comes this much later
};

enum class Handshake {
  Normal,             // five CTS on-phases, follows RTS, then its first byte
  CtsStuckOn,         // CTS on throughout
  NoFirstByte,        // five on-phases, follows RTS, never sends a byte
  FloodBeforePhase2,  // more than 8 bytes already waiting when phase 2 begins
  Silent,             // CTS never moves, nothing is sent
};

struct Config {
  int eraseTimeMs = 0;             // before the erase reply
  bool paced = false;              // 10 bit times per byte at the current rate, both ways
  std::vector<ReplyRule> rules;    // first matching rule wins
  int dropLineAtBlock = -1;        // from the n-th block frame on every port call fails
  bool waitingForCommands = true;  // false: switched off until a probe's handshake wakes it
  int switchOnDelayMs = 0;         // after the host raised RTS
  Handshake handshake = Handshake::Normal;
  int ctsPhaseMs = 5;  // length of each CTS on and off phase (and until the host sampled it)
  // The rates the instrument switches to; any other is refused.
  std::vector<int> supportedRates{9600, 19200, 38400, 57600, 115200};
  // The demo: answers commands at once, yet runs the handshake again switchOnDelayMs after
  // every rise of RTS that no command byte follows within that delay.
  bool handshakeOnRtsRise = false;
  std::string imageFile;  // when set, the image is written there once a start was accepted
};

struct ReceivedByte {
  uint8_t value;
  int baud;              // the host's rate when it sent the byte
  bool garbled = false;  // the instrument stood at another rate: it saw a framing error
};

struct Frame {
  std::vector<uint8_t> bytes;
  int baud;
};

class InstrumentCore;

class Instrument {
 public:
  explicit Instrument(Config config = Config());
  ~Instrument();

  std::vector<ReceivedByte> Received() const;
  // Whole frames as the instrument parsed them, with the host rate they were sent at.
  std::vector<Frame> FramesReceived() const;
  // Block data by block number, each block 128 bytes.
  std::vector<uint8_t> Image() const;
  int BaudRate() const;
  bool Started() const;
  // False while switched off or in the middle of the power-on handshake.
  bool WaitingForCommands() const;
  bool LineDropped() const;

  InstrumentCore& Core();

 private:
  std::unique_ptr<InstrumentCore> core_;
};

// Adds a fault for demos by name: refuse-baud, silent-baud, refuse-erase, refuse-block and
// silent-block (the third block), refuse-checksum (the test), refuse-start, drop-line (at the
// third block), no-handshake. False for an unknown name.
bool AddFaultByName(const char* name, Config* config);

// A backend that talks to the instrument in-process.
std::unique_ptr<SerialBackend> MakeInProcessBackend(std::shared_ptr<Instrument> instrument);
// Makes name a virtual port on this instrument (until UnregisterVirtualPort(name)).
void AttachPort(const std::string& name, std::shared_ptr<Instrument> instrument);
// "sim": the process-wide demo instrument, paced, switched on about a second after a probe
// starts; the image it received is written to $VX3FLASH_SIM_IMAGE when that is set.
void RegisterSimPort();

// The instrument on a pseudo-terminal's master side, so the real POSIX backend can reach it.
class PtyInstrument {
 public:
  explicit PtyInstrument(std::shared_ptr<Instrument> instrument);
  ~PtyInstrument();  // stops and joins its thread
  int Start();       // 0 = running
  const std::string& SlavePath() const { return slavePath_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string slavePath_;
};

}  // namespace sim

// Virtual port names on simulated instruments, and the demo instrument "sim".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/Instrument.h"

namespace sim {

// Scans a table of reply faults first, then the two names that change other settings. A table
// match appends one rule: "refuse-block" adds a rule for Command::Block at blockIndex 2 with the
// reply 03 14 17. An unknown name returns false and leaves config as it was.
bool AddFaultByName(const char* name, Config* config) {
  const std::vector<uint8_t> refused{0x03, 0x14, 0x17};
  struct Fault {
    const char* name;
    Command command;
    int blockIndex;
    bool silent;
  };
  static const Fault kFaults[] = {
      {"refuse-baud", Command::SetBaud, -1, false},
      {"silent-baud", Command::SetBaud, -1, true},
      {"refuse-erase", Command::Erase, -1, false},
      {"refuse-block", Command::Block, 2, false},
      {"silent-block", Command::Block, 2, true},
      {"refuse-checksum", Command::TestChecksum, -1, false},
      {"refuse-start", Command::Start, -1, false},
  };
  for (const Fault& f : kFaults) {
    if (std::strcmp(name, f.name) != 0) continue;
    ReplyRule rule;
    rule.command = f.command;
    rule.blockIndex = f.blockIndex;
    rule.silent = f.silent;
    // A silent rule keeps the reply that ReplyRule starts with; the refusal bytes go into the
    // others.
    if (!f.silent) rule.reply = refused;
    config->rules.push_back(rule);
    return true;
  }
  if (std::strcmp(name, "drop-line") == 0) {
    config->dropLineAtBlock = 2;
    return true;
  }
  if (std::strcmp(name, "no-handshake") == 0) {
    config->handshake = Handshake::Silent;
    return true;
  }
  return false;
}

namespace {

Config DemoConfig() {
  Config config;
  config.paced = true;
  config.eraseTimeMs = 1000;
  config.handshakeOnRtsRise = true;
  config.switchOnDelayMs = 1000;
  config.ctsPhaseMs = 10;
  if (const char* image = std::getenv("VX3FLASH_SIM_IMAGE")) config.imageFile = image;
  const char* fault = std::getenv("VX3FLASH_SIM_FAULT");
  // An unset or empty variable means no fault. An unknown name is reported on stderr, and the
  // instrument then runs without a fault.
  if (fault && *fault && !AddFaultByName(fault, &config))
    std::fprintf(stderr, "VX3FLASH_SIM_FAULT: no such fault: %s\n", fault);
  return config;
}

}  // namespace

void AttachPort(const std::string& name, std::shared_ptr<Instrument> instrument) {
  // Every open of the name reaches the same instrument: a search's probe and the transfer
  // after it talk to one device, as on a cable.
  RegisterVirtualPort(name, [instrument] { return MakeInProcessBackend(instrument); });
}

void RegisterSimPort() {
  // Built at the first call, so the environment variables are read once; a later call attaches the
  // same instrument again.
  static const std::shared_ptr<Instrument> demo = std::make_shared<Instrument>(DemoConfig());
  AttachPort("sim", demo);
}

}  // namespace sim

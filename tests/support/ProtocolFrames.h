// The frames an update puts on the line, built independently of the engine, so tests can hold
// the line against them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/Instrument.h"

namespace frames {

using Bytes = std::vector<uint8_t>;

// The instrument's two well-formed replies.
inline const Bytes kAccepted{0x03, 0x05, 0x06};
inline const Bytes kRefused{0x03, 0x14, 0x17};

// Length byte, payload, XOR of all before.
Bytes Frame(const Bytes& payload);
Bytes SetBaud(uint32_t rate);
// Block number of the file: its 128 bytes from number * 128 on, filled with 0xFF.
Bytes Block(uint16_t number, const Bytes& file);
// A block frame whose data bytes count up from fill.
Bytes CountingBlock(int number, uint8_t fill);
Bytes Erase();
Bytes WriteChecksum();
Bytes TestChecksum();
Bytes Start();

// The file filled with 0xFF to whole blocks: what the instrument should hold.
Bytes PaddedImage(const Bytes& file);

// The command byte of each frame the instrument received.
Bytes Commands(const std::vector<sim::Frame>& received);

// The whole frames of a successful update of file at rate, each with the rate it goes at.
std::vector<sim::Frame> SuccessfulUpdate(const Bytes& file, int rate);

// Each frame as "RATE: HH HH ...", so that a mismatch reads as the line did.
std::vector<std::string> Describe(const std::vector<sim::Frame>& line);

}  // namespace frames

/*
 * Builds the expected byte sequences of an update and turns frames into readable text for
 * comparison. Each command builder passes its payload to one function that adds length and check
 * byte, and SuccessfulUpdate strings the results together in line order: speed, erase, blocks, the
 * two checksum commands, start.
 */
#include "support/ProtocolFrames.h"

#include <cstdio>

namespace frames {

Bytes Frame(const Bytes& payload) {
  Bytes frame;
  // The length counts itself and the check byte, hence + 2. Payload {13} gives 03 13 10, since 03
  // XOR 13 is 10.
  frame.push_back(static_cast<uint8_t>(payload.size() + 2));
  frame.insert(frame.end(), payload.begin(), payload.end());
  uint8_t x = 0;
  for (uint8_t b : frame) x ^= b;
  frame.push_back(x);
  return frame;
}

Bytes SetBaud(uint32_t rate) {
  // High byte first: 115200 is 0x0001C200 and goes out as 00 01 C2 00.
  return Frame({0x04, static_cast<uint8_t>(rate >> 24), static_cast<uint8_t>(rate >> 16),
                static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate)});
}

Bytes Block(uint16_t number, const Bytes& file) {
  Bytes payload = {0x17, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
  const size_t begin = static_cast<size_t>(number) * 128;
  for (size_t i = begin; i < begin + 128; ++i) payload.push_back(i < file.size() ? file[i] : 0xFF);
  return Frame(payload);
}

Bytes CountingBlock(int number, uint8_t fill) {
  Bytes payload{0x17, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
  for (int i = 0; i < 128; ++i) payload.push_back(static_cast<uint8_t>(fill + i));
  return Frame(payload);
}

Bytes Erase() {
  return Frame({0x13});
}
Bytes WriteChecksum() {
  return Frame({0x16});
}
Bytes TestChecksum() {
  return Frame({0x15});
}
Bytes Start() {
  return Frame({0x03});
}

Bytes PaddedImage(const Bytes& file) {
  Bytes image = file;
  // Rounds up to whole blocks: 1000 bytes become 1024, while 1024 stay 1024 and an empty file
  // stays empty.
  image.resize((file.size() + 127) / 128 * 128, 0xFF);
  return image;
}

Bytes Commands(const std::vector<sim::Frame>& received) {
  Bytes commands;
  for (const sim::Frame& frame : received) {
    // A frame too short to hold a command counts as 0, so the result keeps one entry per frame.
    commands.push_back(frame.bytes.size() > 1 ? frame.bytes[1] : 0);
  }
  return commands;
}

std::vector<sim::Frame> SuccessfulUpdate(const Bytes& file, int rate) {
  // The speed command itself still goes at 9600; everything after it goes at the new rate.
  std::vector<sim::Frame> line = {{SetBaud(static_cast<uint32_t>(rate)), 9600}, {Erase(), rate}};
  for (size_t n = 0; n * 128 < file.size(); ++n) {
    line.push_back({Block(static_cast<uint16_t>(n), file), rate});
  }
  line.push_back({WriteChecksum(), rate});
  line.push_back({TestChecksum(), rate});
  line.push_back({Start(), rate});
  return line;
}

std::vector<std::string> Describe(const std::vector<sim::Frame>& line) {
  std::vector<std::string> described;
  for (const sim::Frame& frame : line) {
    std::string text = std::to_string(frame.baud) + ":";
    for (uint8_t b : frame.bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", b);
      text += hex;
    }
    described.push_back(text);
  }
  return described;
}

}  // namespace frames

// The instrument's commands: what each frame does and what it answers.
#include <algorithm>
#include <cstdio>

#include "sim/InstrumentCore.h"

namespace sim {

namespace {

const std::vector<uint8_t> kAccepted{0x03, 0x05, 0x06};
const std::vector<uint8_t> kRefused{0x03, 0x14, 0x17};
constexpr size_t kBlockFrameLength = 133;  // length, command, number (2), 128 data, XOR
constexpr size_t kBlockSize = 128;

// XORs all but the last byte and compares: 03 13 10 passes, as 03 ^ 13 = 10. The frame must not be
// empty; ReceiveByte passes on none shorter than 3 bytes.
bool XorMatches(const std::vector<uint8_t>& frame) {
  uint8_t x = 0;
  for (size_t i = 0; i + 1 < frame.size(); ++i) x ^= frame[i];
  return x == frame.back();
}

bool IsRefusal(const std::vector<uint8_t>& reply) {
  return reply.size() >= 2 && reply[0] == 0x03 && reply[1] == 0x14;
}

}  // namespace

// Runs with mu_ held; t is when the frame's last byte arrived. The normal answer is worked out
// first, then a matching rule may replace, delay or silence it, and only then do a rate switch or
// a start take effect.
void InstrumentCore::HandleFrame(const std::vector<uint8_t>& frame, int baud, TimePoint t) {
  const uint8_t command = frame[1];
  int blockIndex = -1;
  if (command == static_cast<uint8_t>(Command::Block)) {
    // Counts frames, not block numbers, so repeated and corrupt block frames advance it too.
    blockIndex = blockFrames_++;
    if (blockIndex == config_.dropLineAtBlock) {
      // The adapter is pulled while this frame is on the wire: it never arrives.
      dropped_ = true;
      readable_.notify_all();
      return;
    }
  }
  // Recorded before any check, so refused frames show up in FramesReceived as well.
  frames_.push_back(Frame{frame, baud});

  const ReplyRule* rule = nullptr;
  for (const ReplyRule& r : config_.rules) {
    if (static_cast<uint8_t>(r.command) != command) continue;
    if (blockIndex >= 0 && r.blockIndex >= 0 && r.blockIndex != blockIndex) continue;
    rule = &r;
    break;
  }
  const bool carryOut = !(rule && IsRefusal(rule->reply));

  // Refusal is the default: a bad XOR, a wrong length or an unknown command leaves it in place.
  std::vector<uint8_t> reply = kRefused;
  TimePoint ready = t;
  int newRate = 0;
  if (XorMatches(frame)) {
    switch (static_cast<Command>(command)) {
      case Command::SetBaud:
        if (frame.size() == 7) {
          // High byte first: 00 01 C2 00 gives 115200.
          const int rate = frame[2] << 24 | frame[3] << 16 | frame[4] << 8 | frame[5];
          const auto& rates = config_.supportedRates;
          if (std::find(rates.begin(), rates.end(), rate) != rates.end()) {
            reply = kAccepted;
            newRate = rate;
          }
        }
        break;
      case Command::Erase:
        if (frame.size() == 3) {
          if (carryOut) {
            blocks_.clear();
            nextBlock_ = 0;
            checksumWritten_ = false;
          }
          ready += std::chrono::milliseconds(config_.eraseTimeMs);
          reply = kAccepted;
        }
        break;
      case Command::Block:
        if (frame.size() == kBlockFrameLength) {
          const int number = frame[2] << 8 | frame[3];
          // Blocks are taken strictly in order, so a repeat of one already stored is refused.
          if (number == nextBlock_) {
            if (carryOut) {
              blocks_[number].assign(frame.begin() + 4, frame.begin() + 4 + kBlockSize);
              nextBlock_ = (number + 1) & 0xFFFF;
            }
            reply = kAccepted;
          }
        }
        break;
      case Command::WriteChecksum:
        if (frame.size() == 3) {
          if (carryOut) {
            // The frame carries no sum; it is taken over the blocks held now, for TestChecksum to
            // compare with later.
            storedChecksum_ = ImageChecksum();
            checksumWritten_ = true;
          }
          reply = kAccepted;
        }
        break;
      case Command::TestChecksum:
        if (frame.size() == 3 && checksumWritten_ && storedChecksum_ == ImageChecksum())
          reply = kAccepted;
        break;
      case Command::Start:
        if (frame.size() == 3) reply = kAccepted;
        break;
    }
  }
  // Decided before the rule replaces the reply, so a silenced or altered answer still lets the
  // command take effect.
  const bool accepted = reply == kAccepted && carryOut;

  if (rule) {
    if (!rule->reply.empty()) reply = rule->reply;
    ready += std::chrono::milliseconds(rule->delayMs);
  }
  TimePoint sent = ready;
  if (!(rule && rule->silent)) sent = Send(reply, ready);

  if (accepted && newRate != 0) {
    // The reply still leaves at the old rate; the receiver changes once it is out.
    switchPending_ = true;
    switchAt_ = sent;
    switchTo_ = newRate;
  }
  if (accepted && command == static_cast<uint8_t>(Command::Start)) {
    started_ = true;
    WriteImageFile();
  }
}

std::vector<uint8_t> InstrumentCore::ImageLocked() const {
  if (blocks_.empty()) return {};
  // The highest block number sets the size: blocks 0 to 2 give 3 * 128 = 384 bytes.
  std::vector<uint8_t> image((static_cast<size_t>(blocks_.rbegin()->first) + 1) * kBlockSize, 0xFF);
  for (const auto& block : blocks_)
    std::copy(block.second.begin(), block.second.end(),
              image.begin() + static_cast<std::ptrdiff_t>(block.first * kBlockSize));
  return image;
}

uint32_t InstrumentCore::ImageChecksum() const {
  uint32_t sum = 0;
  // Rotating left before each addition makes order count: 01 02 gives 4, 02 01 gives 5.
  for (const auto& block : blocks_)
    for (uint8_t b : block.second) sum = (sum << 1 | sum >> 31) + b;
  return sum;
}

void InstrumentCore::WriteImageFile() const {
  if (config_.imageFile.empty()) return;
  std::FILE* f = std::fopen(config_.imageFile.c_str(), "wb");
  if (!f) return;
  // HandleFrame already holds mu_, so Image(), which locks it, would deadlock here.
  const std::vector<uint8_t> image = ImageLocked();
  if (!image.empty()) std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);
}

}  // namespace sim

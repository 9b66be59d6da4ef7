// The protocol's durations in one place; tests shorten them so failure cases run fast.
#pragma once

#include <atomic>

struct ProtocolTiming {
  std::atomic<int> replyTimeoutMs{1000};  // writing a frame, waiting for a reply
  std::atomic<int> eraseTimeoutMs{20000};
  std::atomic<int> startReplyMs{1000};
  std::atomic<int> pauseMs{1000};  // after the blocks, and before the end
  std::atomic<int> probeWindowMs{10000};
};

ProtocolTiming& Timing();
// Back to the protocol's own values.
void ResetTiming();

/*
 * Keeps one set of durations for the whole process, created on the first call of Timing.
 */
#include "transfer/Timing.h"

ProtocolTiming& Timing() {
  static ProtocolTiming timing;
  return timing;
}

void ResetTiming() {
  // Atomics cannot be copied as a whole struct, so a new field needs its own line below.
  const ProtocolTiming defaults;
  ProtocolTiming& t = Timing();
  t.replyTimeoutMs.store(defaults.replyTimeoutMs.load());
  t.eraseTimeoutMs.store(defaults.eraseTimeoutMs.load());
  t.startReplyMs.store(defaults.startReplyMs.load());
  t.pauseMs.store(defaults.pauseMs.load());
  t.probeWindowMs.store(defaults.probeWindowMs.load());
}

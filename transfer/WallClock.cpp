/*
 * Reads the time through an atomic function pointer, loaded once so that null test and call agree.
 */
#include "transfer/WallClock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<WallClockFunction> wallClock{nullptr};
}

long long WallSeconds() {
  const WallClockFunction clock = wallClock.load();
  return clock ? clock() : static_cast<long long>(std::time(nullptr));
}

void SetWallClock(WallClockFunction clock) {
  wallClock.store(clock);
}

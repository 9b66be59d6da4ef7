// The one-shot millisecond timer and the millisecond sleep.
#include <dirent.h>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial/Timer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the system time can't spoil a measured period.
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits (bounded) until the flag is set; the milliseconds it took, or -1 when it never was.
double AwaitFlag(const std::atomic<int>& flag, Clock::time_point start, int limitMs = 5000) {
  while (flag.load() == 0) {
    if (MsSince(start) > limitMs) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Read only after the flag was seen set, so the result is never less than the real delay. It can
  // be more, by the 200 microsecond poll and scheduling, which is why the callers check lower
  // bounds only.
  return MsSince(start);
}

TEST(OneShotTimer, SetsTheFlagAfterThePeriod) {
  std::atomic<int> flag{0};
  // Taken before the timer is built. A start read afterwards could miss part of the period and
  // show less than 30 ms for a correct timer.
  auto start = Clock::now();
  OneShotTimer timer(30, flag);
  double ms = AwaitFlag(flag, start);
  EXPECT_GE(ms, 30.0);
  EXPECT_EQ(flag.load(), 1);
}

TEST(OneShotTimer, ZeroAndLessCountAsOneMillisecond) {
  for (int period : {0, -5}) {
    SCOPED_TRACE(period);
    std::atomic<int> flag{0};
    auto start = Clock::now();
    OneShotTimer timer(period, flag);
    EXPECT_GE(AwaitFlag(flag, start), 1.0);
  }
}

TEST(OneShotTimer, DestroyingItEarlierCancelsIt) {
  // Declared before the timer and so destroyed after it; the timer must not outlive the flag it
  // sets.
  std::atomic<int> flag{0};
  { OneShotTimer timer(200, flag); }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(flag.load(), 0);
}

TEST(OneShotTimer, AShortTimerIsNotHeldUpByALongerOne) {
  std::atomic<int> slow{0};
  std::atomic<int> fast{0};
  auto start = Clock::now();
  // The long timer is armed first, so the short one has to overtake a wait already under way.
  OneShotTimer slowTimer(400, slow);
  OneShotTimer fastTimer(5, fast);
  EXPECT_GE(AwaitFlag(fast, start), 5.0);
  EXPECT_EQ(slow.load(), 0);
  EXPECT_GE(AwaitFlag(slow, start), 400.0);
}

TEST(OneShotTimer, ManyTimersAllFireAndCancelledOnesNever) {
  const int kCount = 2000;
  // Atomics can't be moved, so both vectors get their full size here and each flag keeps its
  // address while timers refer to it.
  std::vector<std::atomic<int>> fired(kCount);
  std::vector<std::atomic<int>> cancelled(kCount);
  std::vector<std::unique_ptr<OneShotTimer>> timers;
  auto start = Clock::now();
  for (int i = 0; i < kCount; ++i) {
    fired[i] = 0;
    cancelled[i] = 0;
    // Periods run from 1 to 40 ms and repeat: i = 39 gives 40, i = 40 gives 1 again. Many timers
    // thus fall due close together and out of the order they were made in.
    timers.push_back(std::make_unique<OneShotTimer>(1 + i % 40, fired[i]));
    OneShotTimer gone(100 + i % 40, cancelled[i]);  // long enough to be gone before it is due
  }
  for (int i = 0; i < kCount; ++i) ASSERT_GE(AwaitFlag(fired[i], start), 1.0) << i;
  timers.clear();
  // The longest cancelled period is 139 ms, so after 200 ms even the last one would have been due.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(cancelled[i].load(), 0) << i;
}

// What the transfer does per block, from several threads at once (the probes run in parallel).
TEST(OneShotTimer, TimersFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 200; ++i) {
        std::atomic<int> flag{0};
        auto start = Clock::now();
        OneShotTimer timer((i + t) % 3, flag);
        // Even rounds wait for the flag. Odd rounds destroy the timer at once, racing its 1 or 2
        // ms period, while the flag on the stack goes away right after it.
        if (i % 2 == 0 && AwaitFlag(flag, start) < 0) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// The threads of this process (Linux).
int ThreadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      // Each thread has a numbered entry here; the test skips "." and "..".
      if (entry->d_name[0] != '.') ++n;
    }
    closedir(dir);
  }
  return n;
}

TEST(OneShotTimer, TheTimerThreadEndsWhenQuietAndComesBack) {
  std::atomic<int> first{0};
  auto start = Clock::now();
  int busy;
  {
    OneShotTimer timer(1, first);
    ASSERT_GE(AwaitFlag(first, start), 1.0);
    // Counted while the timer thread still runs, so the quiet process should show one thread fewer
    // and the second timer should bring the count back to this.
    busy = ThreadCount();
  }
  // Longer than the timer thread stays without work.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(ThreadCount(), busy - 1);

  std::atomic<int> second{0};
  start = Clock::now();
  OneShotTimer timer(10, second);
  EXPECT_GE(AwaitFlag(second, start), 10.0);
  EXPECT_EQ(ThreadCount(), busy);
}

TEST(SleepMs, SleepsAtLeastThePeriod) {
  auto start = Clock::now();
  SleepMs(20);
  EXPECT_GE(MsSince(start), 20.0);
}

TEST(SleepMs, ZeroOrLessReturnsAtOnce) {
  auto start = Clock::now();
  SleepMs(0);
  SleepMs(-100);
  // The bound is loose for slow machines, yet would catch a negative period taken as a huge
  // unsigned one.
  EXPECT_LT(MsSince(start), 500.0);
}

}  // namespace

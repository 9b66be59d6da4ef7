// One-shot millisecond timer and millisecond sleep.
#pragma once

#include <atomic>

// Sets *flag to 1 once ms milliseconds have passed (0 counts as 1 ms), from another thread.
// Destroying the timer earlier cancels it; the flag is never touched after the destructor.
class OneShotTimer {
 public:
  OneShotTimer(int ms, std::atomic<int>& flag);
  ~OneShotTimer();
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

 private:
  unsigned long long id_;
};

// Sleeps ms milliseconds at 1 ms resolution; 0 or less returns at once.
void SleepMs(int ms);

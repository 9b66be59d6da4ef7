#include "transfer/Thread.h"

#include <system_error>

#include "app/Trace.h"
#include "transfer/ThreadPriority.h"

Thread::Thread() = default;

Thread::~Thread() {
  if (stop_.load() == 0) Wait();
  // A std::thread still joinable here would end the process; Wait has joined it.
  if (thread_.joinable()) thread_.join();
}

int Thread::Start() {
  // One object serves one run. A thread of an earlier run that was never awaited is asked to
  // stop and joined before the new run's flags are written, so it cannot overwrite them.
  if (thread_.joinable()) {
    stop_.store(1);
    thread_.join();
  }
  finished_.store(0);
  stop_.store(0);
  // Set before the thread exists: a body that returns at once must not have its cleared flag
  // overwritten by a late store here.
  running_.store(1);
  try {
    thread_ = std::thread(&Thread::Entry, this);
  } catch (const std::system_error&) {
    // No thread: show a run that has ended, so a polling owner does not wait for ever.
    finished_.store(1);
    running_.store(0);
    return -1;
  }
  return 0;
}

void Thread::Entry() {
  RaiseCurrentThreadPriority();
  const int result = Run(argument_);
  exitCode_.store(result);
  DebugPrint(4, "exit thread function\n");
  // This order lets an owner that reads running first and finished second never see both 0.
  finished_.store(1);
  running_.store(0);
  DebugPrint(4, "thread finished\n");
}

int Thread::Wait() {
  stop_.store(1);
  DebugPrint(4, "wait for thread exit\n");
  if (thread_.joinable()) thread_.join();
  DebugPrint(4, "thread exited\n");
  DebugPrint(4, "thread handle closed\n");
  return 0;
}

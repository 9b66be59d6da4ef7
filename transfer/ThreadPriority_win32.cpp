#include <windows.h>

#include "transfer/ThreadPriority.h"

void RaiseCurrentThreadPriority() {
  // A refusal leaves the thread at its priority; the transfer works either way.
  (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

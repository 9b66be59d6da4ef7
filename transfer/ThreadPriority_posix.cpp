#include "transfer/ThreadPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>
#endif

void RaiseCurrentThreadPriority() {
#ifdef __linux__
  // Under the normal time-sharing policy Linux keeps the nice value per thread; two steps below
  // the current one. Without the privilege the call is refused, which is fine.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, tid);
  if (nice == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, tid, nice - 2);
#endif
}

// Raising a worker's scheduling priority; one twin per platform.
#pragma once

// Called by a worker thread on itself, first thing: two levels above normal where the system
// allows it. A refusal (no privilege) leaves the thread as it is.
void RaiseCurrentThreadPriority();

// What the console program needs from the terminal and the process's signals.
#pragma once

#include <cstdio>

class Thread;

bool IsTerminal(FILE* stream);
// Columns of the terminal on standard output; 80 when unknown.
int TerminalColumns();

// From now on Ctrl-C and SIGTERM only count (StopSignals()); the process goes on, so that the
// main thread can stop the transfer between two frames. Output to a closed pipe no longer ends
// the process either.
void InstallStopHandlers();
int StopSignals();
// Waits at most ms milliseconds for a stop signal; true when one has come (now or before).
bool WaitForStopSignal(int ms);

// Starts the thread with Ctrl-C and SIGTERM blocked in it, so that they reach the main thread
// and never break a system call of the transfer in the middle of a frame. Thread::Start's result.
int StartWithoutStopSignals(Thread& thread);

#include <io.h>
#include <windows.h>

#include <atomic>

#include "cli/Console.h"
#include "transfer/Thread.h"

namespace {

std::atomic<int> stopSignals{0};

BOOL WINAPI CountStopEvent(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  stopSignals.fetch_add(1);
  return TRUE;
}

}  // namespace

bool IsTerminal(FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 80;
}

void InstallStopHandlers() {
  SetConsoleCtrlHandler(CountStopEvent, TRUE);
}

int StopSignals() {
  return stopSignals.load();
}

// Console events arrive on a thread of their own; the transfer's threads never see them.
int StartWithoutStopSignals(Thread& thread) {
  return thread.Start();
}

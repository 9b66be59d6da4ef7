#include <io.h>
#include <windows.h>

#include <atomic>

#include "cli/Console.h"
#include "transfer/Thread.h"

namespace {

std::atomic<int> stopSignals{0};
HANDLE wake = nullptr;  // set by the handler, so that the main thread wakes at once

BOOL WINAPI CountStopEvent(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  stopSignals.fetch_add(1);
  if (wake) SetEvent(wake);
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
  if (!wake) wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(CountStopEvent, TRUE);
}

int StopSignals() {
  return stopSignals.load();
}

bool WaitForStopSignal(int ms) {
  if (stopSignals.load() > 0) return true;
  if (wake)
    WaitForSingleObject(wake, static_cast<DWORD>(ms));
  else
    Sleep(static_cast<DWORD>(ms));
  return stopSignals.load() > 0;
}

// Console events arrive on a thread of their own; the transfer's threads never see them.
int StartWithoutStopSignals(Thread& thread) {
  return thread.Start();
}

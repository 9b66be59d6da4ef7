/*
 * Formats trace messages and hands them to a writer. DebugPrint drops a message above debugLevel
 * and passes the others to the writer from SetTraceWriter, or to WriteToDebugger when none is set.
 */
#include "app/Trace.h"

#include <cstdarg>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

std::atomic<int> debugLevel{0};

namespace {

void WriteToDebugger(const char* text) {
#ifdef _WIN32
  OutputDebugStringA(text);
#else
  std::fputs(text, stderr);
#endif
}

std::atomic<TraceWriter> traceWriter{nullptr};

}  // namespace

void SetDebugLevel(int level) {
  debugLevel.store(level);
}

void SetTraceWriter(TraceWriter writer) {
  traceWriter.store(writer);
}

void DebugPrint(int level, const char* format, ...) {
  if (level > debugLevel.load()) return;
  // Each call formats on its own stack, so threads need no lock.
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A single load makes the null test and the call use the same writer, even if another thread
  // changes it in between.
  TraceWriter writer = traceWriter.load();
  (writer ? writer : WriteToDebugger)(buffer);
}

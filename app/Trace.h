// The debug trace: printf-style, filtered by level, at most 255 characters per message.
#pragma once

#include <atomic>

extern std::atomic<int> debugLevel;

void SetDebugLevel(int level);

// Written when level is not above debugLevel; no line end is added.
void DebugPrint(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Where trace text goes: the debugger output on Windows, standard error elsewhere.
// Tests may divert it; nullptr restores the default. The writer may be called from any thread.
using TraceWriter = void (*)(const char* text);
void SetTraceWriter(TraceWriter writer);

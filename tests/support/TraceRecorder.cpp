/*
 * Gathers trace text from all threads in one buffer guarded by a mutex; a new recorder empties it
 * before installing Record, so text from an earlier recorder does not show.
 */
#include "TraceRecorder.h"

#include <mutex>

#include "app/Trace.h"

namespace {

std::mutex traceMutex;
std::string traceText;

void Record(const char* text) {
  std::lock_guard<std::mutex> lock(traceMutex);
  traceText += text;
}

}  // namespace

TraceRecorder::TraceRecorder(int level) {
  {
    std::lock_guard<std::mutex> lock(traceMutex);
    traceText.clear();
  }
  SetTraceWriter(Record);
  SetDebugLevel(level);
}

TraceRecorder::~TraceRecorder() {
  SetTraceWriter(nullptr);
  SetDebugLevel(0);
}

std::string TraceRecorder::Text() const {
  std::lock_guard<std::mutex> lock(traceMutex);
  return traceText;
}

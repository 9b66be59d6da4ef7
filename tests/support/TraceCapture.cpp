/*
 * Collects trace output in one string shared by the process and guarded by a mutex. Constructing a
 * capture empties it, so captures must not overlap; destruction unhooks the writer and sets the
 * level to 0.
 */
#include "TraceCapture.h"

#include <mutex>

#include "app/Trace.h"

namespace {

std::mutex captureMutex;
std::string captured;

void Capture(const char* text) {
  std::lock_guard<std::mutex> lock(captureMutex);
  captured += text;
}

}  // namespace

TraceCapture::TraceCapture(int level) {
  {
    std::lock_guard<std::mutex> lock(captureMutex);
    captured.clear();
  }
  SetTraceWriter(Capture);
  SetDebugLevel(level);
}

TraceCapture::~TraceCapture() {
  SetTraceWriter(nullptr);
  SetDebugLevel(0);
}

std::string TraceCapture::Text() const {
  std::lock_guard<std::mutex> lock(captureMutex);
  return captured;
}

// Collects the debug trace of every thread while it lives, at a chosen level.
#pragma once

#include <string>

class TraceCapture {
 public:
  explicit TraceCapture(int level);
  ~TraceCapture();  // back to standard error and level 0
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::string Text() const;
};

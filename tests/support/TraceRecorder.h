// Captures the debug trace for the life of the object, at the given level. One at a time.
#pragma once

#include <string>

class TraceRecorder {
 public:
  explicit TraceRecorder(int level);
  ~TraceRecorder();  // restores the default writer and level 0
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  std::string Text() const;
};

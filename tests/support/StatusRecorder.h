// A status sink for tests: records every text with its routing character, in order, from any
// thread, and lets a test wait for a text with a deadline.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "transfer/StatusSink.h"

class StatusRecorder : public StatusSink {
 public:
  void PostStatusText(std::string text) override;

  std::vector<std::string> Texts() const;
  // Only the texts whose routing character is route ('0' port, '2' time, '3' state).
  std::vector<std::string> Texts(char route) const;
  // The last text, or "" when none came.
  std::string Last() const;
  // true once text was posted; false when timeoutMs passed without it.
  bool WaitFor(const std::string& text, int timeoutMs) const;
  // Called on the posting thread after each text was recorded. Set before the run starts.
  void OnText(std::function<void(const std::string&)> hook) { hook_ = std::move(hook); }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> texts_;
  std::function<void(const std::string&)> hook_;
};

/*
 * Keeps posted texts in a list under a mutex; readers get copies, and each post wakes the threads
 * waiting for a text.
 */
#include "support/StatusRecorder.h"

#include <algorithm>
#include <chrono>

void StatusRecorder::PostStatusText(std::string text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(text);
  }
  changed_.notify_all();
  // Runs after the lock is released, so the hook may call Texts() or Last() without deadlock.
  if (hook_) hook_(text);
}

std::vector<std::string> StatusRecorder::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

std::vector<std::string> StatusRecorder::Texts(char route) const {
  std::vector<std::string> picked;
  for (const std::string& text : Texts()) {
    if (!text.empty() && text[0] == route) picked.push_back(text);
  }
  return picked;
}

std::string StatusRecorder::Last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_.empty() ? std::string() : texts_.back();
}

bool StatusRecorder::WaitFor(const std::string& text, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The whole list is searched before waiting, so a text posted earlier returns true at once.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
  });
}

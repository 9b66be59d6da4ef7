#include "serial/Timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// One thread serves every timer: a transfer makes two per block, thousands per update.
// The thread starts on first use and ends after a quiet spell; the next timer starts it again.
class TimerService {
 public:
  static TimerService& Get() {
    // Never destroyed: timers made during exit still find it. The guard below stops the thread.
    static TimerService* service = new TimerService;
    return *service;
  }

  unsigned long long Add(int ms, std::atomic<int>* flag) {
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(ms < 1 ? 1 : ms);
    std::thread finished;
    unsigned long long id;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id = ++lastId_;
      if (shutDown_) {
        // The process is ending: no thread will serve it, so a timed wait ends at once.
        flag->store(1);
        return id;
      }
      queue_.emplace(std::make_pair(due, id), flag);
      dueById_.emplace(id, due);
      if (!running_) {
        finished = std::move(thread_);  // a thread that ended on its own, not yet joined
        running_ = true;
        thread_ = std::thread(&TimerService::Loop, this);
      } else if (due < wakeAt_) {
        // Only a timer due before the thread's next wake needs it now; a transfer's timers are
        // all due later, so most timers cost no thread switch.
        wake_.notify_one();
      }
    }
    if (finished.joinable()) finished.join();
    return id;
  }

  void Remove(unsigned long long id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = dueById_.find(id);
    if (it == dueById_.end()) return;  // fired already
    queue_.erase(std::make_pair(it->second, id));
    dueById_.erase(it);
  }

  // At process exit: end the thread and wait for it.
  void ShutDown() {
    std::thread last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutDown_ = true;
      wake_.notify_one();
      last = std::move(thread_);
    }
    if (last.joinable()) last.join();
  }

 private:
  TimerService() = default;

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!shutDown_) {
      if (queue_.empty()) {
        wakeAt_ = Clock::time_point::max();  // idle: any new timer needs the thread
        bool work = wake_.wait_until(lock, Clock::now() + kIdleEnd,
                                     [this] { return shutDown_ || !queue_.empty(); });
        if (!work) break;
        continue;
      }
      auto head = queue_.begin();
      if (head->first.first <= Clock::now()) {
        // Set under the lock: a timer's destructor, which takes the lock, then knows the flag
        // is no longer touched.
        head->second->store(1);
        dueById_.erase(head->first.second);
        queue_.erase(head);
        continue;
      }
      // A copy: the entry may be removed while the thread waits.
      wakeAt_ = head->first.first;
      const Clock::time_point due = wakeAt_;
      wake_.wait_until(lock, due);
    }
    running_ = false;
  }

  static constexpr std::chrono::seconds kIdleEnd{2};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::pair<Clock::time_point, unsigned long long>, std::atomic<int>*> queue_;
  std::unordered_map<unsigned long long, Clock::time_point> dueById_;
  unsigned long long lastId_ = 0;
  Clock::time_point wakeAt_ = Clock::time_point::max();  // when the thread wakes by itself
  bool running_ = false;
  bool shutDown_ = false;
  std::thread thread_;
};

struct ExitGuard {
  ~ExitGuard() { TimerService::Get().ShutDown(); }
};
ExitGuard exitGuard;

}  // namespace

OneShotTimer::OneShotTimer(int ms, std::atomic<int>& flag)
    : id_(TimerService::Get().Add(ms, &flag)) {}

OneShotTimer::~OneShotTimer() {
  TimerService::Get().Remove(id_);
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

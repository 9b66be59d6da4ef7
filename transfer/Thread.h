// Worker thread base: the owner starts it, polls three flags and waits for it.
#pragma once

#include <atomic>
#include <thread>

class Thread {
 public:
  Thread();
  // Waits for the thread unless it was already awaited. A derived class whose Run uses its own
  // members must call Wait() in its own destructor when IsStopRequested() is 0.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // 0 when the thread runs; negative when the system could not create it (then running stays 0
  // and finished is 1, so a polling owner sees a run that ended).
  int Start();
  // Requests a stop and blocks until the body has returned.
  int Wait();
  int IsRunning() const { return running_.load(); }
  int IsFinished() const { return finished_.load(); }
  int IsStopRequested() const { return stop_.load(); }
  // Run's result, valid once finished.
  int ExitCode() const { return exitCode_.load(); }

 protected:
  virtual int Run(void* argument) = 0;
  void SetArgument(void* argument) { argument_ = argument; }

 private:
  void Entry();

  void* argument_ = nullptr;
  std::atomic<int> finished_{0};
  std::atomic<int> running_{0};
  std::atomic<int> stop_{0};
  std::atomic<int> exitCode_{0};
  std::thread thread_;
};

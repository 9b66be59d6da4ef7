// One probe: watches one serial port for the instrument's power-on handshake on RTS/CTS.
#pragma once

#include <atomic>
#include <cstdint>

#include "transfer/Thread.h"

class SearchThread : public Thread {
 public:
  // portName is owned by the search and must outlive the thread.
  explicit SearchThread(const char* portName);
  ~SearchThread() override;

  // The port name once the instrument answered on it, else nullptr. Read it after IsFinished().
  const char* FoundPort() const { return foundPort_.load(std::memory_order_acquire); }

  // Phase 1's CTS count must exceed this before the probe answers.
  uint32_t minToggles = 1;
  // Milliseconds between releasing RTS and closing the port after an answer.
  uint32_t settleDelay = 0;

 protected:
  int Run(void* argument) override;

 private:
  const char* portName_;
  std::atomic<const char*> foundPort_{nullptr};
};

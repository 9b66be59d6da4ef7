// One firmware update of the instrument on one serial port.
#pragma once

#include <atomic>
#include <string>

#include "serial/SerialPort.h"
#include "transfer/StatusSink.h"
#include "transfer/Thread.h"
#include "transfer/TransferResult.h"

class UpdateThread : public Thread {
 public:
  UpdateThread(StatusSink* owner, const std::string& updateFile, const std::string& portName,
               int maxBaudRate);
  ~UpdateThread() override;

  int GetProgress() const { return progress_.load(); }
  // A TransferResult; valid once IsFinished().
  int GetResult() const { return result_.load(); }
  // The system error number of the port's last failure (why PortOpenFailed, for example).
  int PortError() const { return portError_.load(); }
  // Copies the text to the owner; never waits. Returns the text's length.
  int PostStatus(const char* text);

 protected:
  int Run(void* argument) override;

 private:
  std::atomic<int> result_{0};
  SerialPort port_;
  std::string updateFile_;
  std::atomic<int> progress_{0};
  std::string portName_;
  int maxBaudRate_;
  std::atomic<int> portError_{0};
  StatusSink* owner_;
};

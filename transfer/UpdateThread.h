// One firmware update of the instrument on one serial port.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "serial/SerialPort.h"
#include "transfer/StatusSink.h"
#include "transfer/Thread.h"
#include "transfer/TransferResult.h"
#include "transfer/UpdateFile.h"

class UpdateThread : public Thread {
 public:
  UpdateThread(StatusSink* owner, const std::string& updateFile, const std::string& portName,
               int maxBaudRate);
  // Waits for the thread first; only then closes the port.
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
  // The steps of one update; returns the result after the run's last status text.
  TransferResult Update();
  bool SwitchBaudRate();
  // Erase, write checksum, test checksum: sent whole, answered with 3 bytes, not refused.
  bool Command(uint8_t command);
  bool TransferBlocks();
  bool StartFirmware();
  void Post(const char* english, const char* german);

  std::atomic<int> result_{0};
  SerialPort port_;
  std::string updateFile_;
  std::atomic<int> progress_{0};
  std::string portName_;
  int maxBaudRate_;
  int fileLength_ = 0;
  uint8_t reply_[256] = {};
  std::atomic<int> portError_{0};
  StatusSink* owner_;
  UpdateFile file_;
  // Limits writing a frame and waiting for its reply; only this worker uses it.
  int replyTimeoutMs_ = 1000;
};

// A serial backend that passes every call through to another one and tells the test when the
// host begins to write each frame (the frames are found by their length bytes), on the
// writing thread, before the bytes go on. So a test can look at the worker between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "serial/SerialPort.h"

class TapBackend : public SerialBackend {
 public:
  // frameIndex counts the frames begun before this one.
  using FrameHook = std::function<void(int frameIndex)>;

  TapBackend(std::unique_ptr<SerialBackend> inner, FrameHook onFrameStart);

  int Open(const std::string& device, const LineSettings& settings, int* error) override;
  void Close() override;
  int SetBaudRate(int baud, int* error) override;
  int Read(char* buf, size_t n, int* error) override;
  int WriteSome(const char* buf, size_t n, int* error) override;
  void WaitReadable(int ms) override;
  void WaitWritable(int ms) override;
  int SetLineState(int mask, int* error) override;
  int ClrLineState(int mask, int* error) override;
  int GetLineState(int* error) override;

 private:
  std::unique_ptr<SerialBackend> inner_;
  FrameHook onFrameStart_;
  int frames_ = 0;
  int leftInFrame_ = 0;  // bytes of the current frame not yet written
};

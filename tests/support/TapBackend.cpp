/*
 * Forwards each call to the inner backend and follows the frame boundaries in the written bytes.
 * WriteSome keeps the count of bytes left in the current frame across calls, so a frame may go out
 * in several pieces.
 */
#include "support/TapBackend.h"

TapBackend::TapBackend(std::unique_ptr<SerialBackend> inner, FrameHook onFrameStart)
    : inner_(std::move(inner)), onFrameStart_(std::move(onFrameStart)) {}

int TapBackend::Open(const std::string& device, const LineSettings& settings, int* error) {
  return inner_->Open(device, settings, error);
}

void TapBackend::Close() {
  inner_->Close();
}

int TapBackend::SetBaudRate(int baud, int* error) {
  return inner_->SetBaudRate(baud, error);
}

int TapBackend::Read(char* buf, size_t n, int* error) {
  return inner_->Read(buf, n, error);
}

int TapBackend::WriteSome(const char* buf, size_t n, int* error) {
  if (n > 0 && leftInFrame_ == 0 && onFrameStart_) onFrameStart_(frames_);
  const int written = inner_->WriteSome(buf, n, error);
  // Counts only the bytes the inner backend took; an error result below zero changes nothing. For
  // 03 13 10 the first byte sets the count to 3, and the three bytes bring it down to 0, where the
  // next frame begins.
  for (int i = 0; i < written; ++i) {
    if (leftInFrame_ == 0) {
      leftInFrame_ = static_cast<uint8_t>(buf[i]);
      ++frames_;
    }
    if (leftInFrame_ > 0) --leftInFrame_;
  }
  return written;
}

void TapBackend::WaitReadable(int ms) {
  inner_->WaitReadable(ms);
}

void TapBackend::WaitWritable(int ms) {
  inner_->WaitWritable(ms);
}

int TapBackend::SetLineState(int mask, int* error) {
  return inner_->SetLineState(mask, error);
}

int TapBackend::ClrLineState(int mask, int* error) {
  return inner_->ClrLineState(mask, error);
}

int TapBackend::GetLineState(int* error) {
  return inner_->GetLineState(error);
}

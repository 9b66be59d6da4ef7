// Shared by the search tests: the trace of every thread at level 4, the candidate list in the
// environment, and the protocol timings restored after each test.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/TraceCapture.h"
#include "transfer/Timing.h"

namespace searchtest {

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());  // an empty value would remove it: the tests never set one
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = std::make_unique<TraceCapture>(4);
    const char* ports = std::getenv("VX3FLASH_PORTS");
    hadPorts_ = ports != nullptr;
    if (hadPorts_) savedPorts_ = ports;
  }
  void TearDown() override {
    if (hadPorts_) {
      SetEnv("VX3FLASH_PORTS", savedPorts_);
    } else {
      UnsetEnv("VX3FLASH_PORTS");
    }
    capture_.reset();
    ResetTiming();
  }
  std::string Traced() const { return capture_->Text(); }
  static void SetPorts(const std::string& list) { SetEnv("VX3FLASH_PORTS", list); }

 private:
  std::unique_ptr<TraceCapture> capture_;
  bool hadPorts_ = false;
  std::string savedPorts_;
};

}  // namespace searchtest

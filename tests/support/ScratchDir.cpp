/*
 * Creates a uniquely named temporary folder, writes test files into it and deletes it all on
 * destruction. The counter in the name separates folders made within one process.
 */
#include "support/ScratchDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static std::atomic<int> serial{0};
  // Test programs run in parallel: the clock and a random word keep their folders apart.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const unsigned word = std::random_device()();
  fs::path dir =
      fs::temp_directory_path() / ("vx3test-" + std::to_string(stamp) + "-" + std::to_string(word) +
                                   "-" + std::to_string(serial++));
  fs::create_directories(dir);
  path_ = dir.string();
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports a failed deletion there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string path = (fs::path(path_) / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<uint8_t> PatternBytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  // Modulo 251 keeps values at 250 or below, so 0xFF never occurs. The i / 128 term shifts each
  // block: byte 0 is 0, byte 128 is (896 + 1) % 251 = 144.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 128) % 251);
  return bytes;
}

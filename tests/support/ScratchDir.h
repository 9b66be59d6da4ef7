// A fresh directory under the system's temporary directory, removed with everything in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // Writes bytes to the file name inside the directory; returns its full path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

// n bytes that differ from block to block and from the 0xFF filling.
std::vector<uint8_t> PatternBytes(size_t n);

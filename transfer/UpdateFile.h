// The update file: raw firmware bytes, sent in 128-byte blocks, the last one filled with 0xFF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kBlockSize = 128;
// The block number is 16 bits: a longer file would wrap and overwrite its first blocks.
constexpr long long kMaxUpdateFileLength = 65536LL * kBlockSize;

class UpdateFile {
 public:
  UpdateFile() = default;
  ~UpdateFile();  // closes
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;

  // Opens the file for reading only. false when it cannot be opened.
  bool Open(const std::string& path);
  // The length the file system reports for the open file, in *length. -1 when it cannot be
  // read or when the file has more than 65536 blocks.
  int Measure(int* length);
  // Fills the block with 0xFF and reads up to 128 bytes into it: the count of file bytes
  // (0 at the end), or -1 when reading failed.
  int ReadBlock(uint8_t* block);

 private:
  std::FILE* file_ = nullptr;
};

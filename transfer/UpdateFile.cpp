#include "transfer/UpdateFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>

UpdateFile::~UpdateFile() {
  if (file_) std::fclose(file_);
}

bool UpdateFile::Open(const std::string& path) {
  if (file_) std::fclose(file_);
  // Read-only: nothing is written, and a write-protected firmware file must still be usable.
  file_ = std::fopen(path.c_str(), "rb");
  return file_ != nullptr;
}

int UpdateFile::Measure(int* length) {
  if (!file_) return -1;
  long long size = -1;
#ifdef _WIN32
  struct _stat64 st;
  if (_fstat64(_fileno(file_), &st) == 0) size = st.st_size;
#else
  struct stat st;
  if (fstat(fileno(file_), &st) == 0) size = st.st_size;
#endif
  if (size < 0 || size > kMaxUpdateFileLength) return -1;
  *length = static_cast<int>(size);
  return 0;
}

int UpdateFile::ReadBlock(uint8_t* block) {
  std::memset(block, 0xFF, kBlockSize);
  if (!file_) return -1;
  const size_t got = std::fread(block, 1, kBlockSize, file_);
  // A read error is not the end of the file: the instrument would start a truncated firmware.
  if (got == 0 && std::ferror(file_)) return -1;
  return static_cast<int>(got);
}

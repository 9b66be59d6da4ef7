#include <windows.h>

#include <string>
#include <vector>

#include "app/AppPath.h"

std::string ExecutableDirectory() {
  // The module's path can be longer than MAX_PATH with the \\?\ form; grow until it fits.
  std::vector<char> path(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return std::string();
    if (length < size) return PathOnly(std::string(path.data(), length));
    if (path.size() >= 32768) return std::string();
    path.resize(path.size() * 2);
  }
}

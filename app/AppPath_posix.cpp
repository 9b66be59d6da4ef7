#include <climits>
#include <string>

#include <unistd.h>

#include "app/AppPath.h"

std::string ExecutableDirectory() {
#ifdef __linux__
  char target[PATH_MAX + 1];
  const ssize_t length = readlink("/proc/self/exe", target, PATH_MAX);
  if (length <= 0) return std::string();
  target[length] = '\0';
  // Only an absolute path has a directory to change to.
  if (target[0] != '/') return std::string();
  return PathOnly(std::string(target, static_cast<size_t>(length)));
#else
  return std::string();
#endif
}

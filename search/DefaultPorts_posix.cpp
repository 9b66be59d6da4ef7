#include <sys/stat.h>

#include <string>

#include "search/DefaultPorts.h"

std::vector<std::string> DefaultPortNames() {
  std::vector<std::string> names;
  for (int i = 1; i <= 8; ++i) names.push_back("com" + std::to_string(i));
#ifdef __linux__
  // USB adapters get no com number here; without them most users' cables would go unseen.
  for (const char* prefix : {"/dev/ttyUSB", "/dev/ttyACM"}) {
    for (int i = 0; i < 8; ++i) {
      const std::string path = prefix + std::to_string(i);
      struct stat info;
      if (stat(path.c_str(), &info) == 0) names.push_back(path);
    }
  }
#endif
  return names;
}

/*
 * Offers com1 to com8 as candidates without checking that they exist.
 */
#include <string>

#include "search/DefaultPorts.h"

std::vector<std::string> DefaultPortNames() {
  std::vector<std::string> names;
  for (int i = 1; i <= 8; ++i) names.push_back("com" + std::to_string(i));
  return names;
}

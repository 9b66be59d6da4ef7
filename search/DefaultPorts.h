// The platform's own candidate ports, used when VX3FLASH_PORTS does not name them.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> DefaultPortNames();

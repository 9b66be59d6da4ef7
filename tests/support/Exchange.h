// One command and its reply through the serial layer, the way the update does it: write, then
// a polite read of the 3-byte reply under a timer.
#pragma once

#include <cstdint>
#include <vector>

#include "serial/SerialPort.h"

// The reply bytes (at most 3), or nothing when the write failed or no byte came within ms.
std::vector<uint8_t> Exchange(SerialPort& port, const std::vector<uint8_t>& frame, int ms = 2000);

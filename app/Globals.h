// Process-wide values filled at start-up.
#pragma once

#include <atomic>
#include <string>

// Milliseconds the main window sleeps per idle pass, 0..100.
extern std::atomic<int> priority;
// Full path of an acceptable update file named on the command line, or empty.
extern std::string commandLineFile;

#define VX3FLASH_NAME "vx3flash"
#define VX3FLASH_VERSION "0.644"

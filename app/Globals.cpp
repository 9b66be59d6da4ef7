/*
 * Defines the two process-wide values that RunStartup stores before the main window exists.
 */
#include "app/Globals.h"

std::atomic<int> priority{50};
std::string commandLineFile;

// Why a port could not be opened, in the system's words, and what the user can do about it.
#pragma once

#include <string>

// The system's description of an error number from the port layer (errno / GetLastError).
std::string SystemErrorText(int error);

// For permission denied on Linux: the group that owns device and how to join it; else empty.
std::string PermissionHint(const std::string& device, int error);

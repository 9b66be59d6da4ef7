#include <windows.h>

#include <cctype>

#include "serial/SerialPlatform.h"
#include "serial/win32/Win32Serial.h"

namespace {

// "comN" in any case, N from 1 to 255 without leading zeros; 0 when name is not one.
int ComNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 6) return 0;
  for (size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != "com"[i]) return 0;
  if (name[3] == '0') return 0;
  int number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number <= 255 ? number : 0;
}

}  // namespace

std::string SystemDeviceName(const std::string& name) {
  // The \\.\ form opens every COM port; the bare name reaches only COM1..COM9.
  if (const int number = ComNumber(name)) return "\\\\.\\COM" + std::to_string(number);
  if (name.compare(0, 4, "\\\\.\\") == 0 && name.size() > 4) return name;
  return std::string();
}

std::unique_ptr<SerialBackend> CreateSystemBackend() {
  return std::make_unique<Win32Serial>();
}

int SystemErrorFor(PortFault fault) {
  switch (fault) {
    case PortFault::NotFound:
      return ERROR_FILE_NOT_FOUND;
    case PortFault::NotOpen:
      return ERROR_INVALID_HANDLE;
    case PortFault::InvalidArgument:
      return ERROR_INVALID_PARAMETER;
    case PortFault::TimedOut:
      return ERROR_TIMEOUT;
  }
  return ERROR_INVALID_PARAMETER;
}

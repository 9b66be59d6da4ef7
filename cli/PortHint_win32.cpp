/*
 * Words a Windows error code through FormatMessageA; the permission hint is empty here.
 */
#include <windows.h>

#include "cli/PortHint.h"

std::string SystemErrorText(int error) {
  char buffer[512];
  // Inserts are ignored because no arguments are passed for them.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ')) --n;
  // Reached without text, for instance for an unknown code.
  if (n == 0) return "error " + std::to_string(error);
  return std::string(buffer, n);
}

std::string PermissionHint(const std::string&, int) {
  return "";
}

/*
 * Computes progress and times in whole numbers and builds the status texts, each led by its
 * routing character.
 */
#include "transfer/StatusTexts.h"

#include <cstdio>
#include <ctime>

#include "app/Language.h"

std::string FormatSeconds(long long seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
#ifdef _WIN32
  // gmtime_s takes its arguments the other way round from gmtime_r and returns 0 on success.
  if (gmtime_s(&parts, &t) != 0) return std::string();
#else
  if (!gmtime_r(&t, &parts)) return std::string();
#endif
  char text[30];
  const size_t n = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, n);
}

int ProgressPercent(long long sent, long long length) {
  if (length <= 0) return 0;
  return static_cast<int>(sent * 100 / length);
}

long long RemainingSeconds(long long length, long long sent, long long elapsed) {
  if (sent <= 0) return 0;
  // Scales the time spent so far: 250 of 1000 bytes in 5 s leaves 750 * 5 / 250 = 15 s.
  return (length - sent) * elapsed / sent;
}

std::string RemainingTimeText(long long remaining) {
  return "2" + FormatSeconds(remaining, "%H:%M:%S");
}

std::string TotalTimeText(long long seconds) {
  return "2" + FormatSeconds(seconds, Tr("%H:%M:%S total", "%H:%M:%S insg."));
}

std::string PortText(const std::string& portName, long baudRate) {
  return "0" + portName + " " + std::to_string(baudRate) + " 1N8";
}

// The texts and numbers of the status channel: progress, remaining and total time, port line.
// Times are whole seconds broken down as a UTC time of day, so hours restart after 24 h.
#pragma once

#include <string>

// seconds formatted with a strftime format such as "%H:%M:%S"; at most 29 characters.
std::string FormatSeconds(long long seconds, const char* format);

// sent * 100 / length in 64 bits; 0 for an empty file.
int ProgressPercent(long long sent, long long length);

// (length - sent) * elapsed / sent in 64 bits; 0 before any byte was sent.
long long RemainingSeconds(long long length, long long sent, long long elapsed);

// "2" and the estimate as "%H:%M:%S".
std::string RemainingTimeText(long long remaining);

// "2%H:%M:%S total" / "2%H:%M:%S insg." in the current language.
std::string TotalTimeText(long long seconds);

// "0%s %li 1N8": the port line, the same in both languages.
std::string PortText(const std::string& portName, long baudRate);

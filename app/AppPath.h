// Finding the program's own directory; the system's answer comes from one twin per platform.
#pragma once

#include <string>

// The directory of the running program file as the system reports it, or empty.
std::string ExecutableDirectory();

// The directory part of path as far as its last slash or backslash ("/" for a file in the
// root, "C:" for "C:name"); empty when there is none.
std::string PathOnly(const std::string& path);

// The rule on the first argument: an absolute one gives its directory part; a relative one is
// joined to workingDirectory with separator and gives the joined name's directory part when
// that file exists, else empty.
std::string AppPathFromArgument(const char* argv0, const std::string& workingDirectory,
                                char separator);

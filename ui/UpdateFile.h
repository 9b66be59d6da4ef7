// Choosing the update file: the name shown on the file-name button and the search of the
// working directory for the one update file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <wx/string.h>

// The part of path after its last directory separator ("/" on POSIX, "\\" on Windows); the
// whole path when it has none.
wxString FileNameLabel(const wxString& path);

// The directory's file names, in the order the directory lists them.
std::vector<std::string> ListDirectoryFiles(const std::string& directory);

// The choice among names: the first name ending in "bin" and the first ending in ".BIN" (both
// without regard to letter case) must agree, or exactly one match must exist. Writes
// "found files: %i\n" to out when they disagree. Returns "./NAME" (".\\NAME" on Windows) or empty.
std::string PickUpdateFile(const std::vector<std::string>& names, FILE* out);

/*
 * Finds the update file in a directory listing and shortens paths for display. PickUpdateFile
 * searches the names twice with FirstMatch and returns an empty string when there is no usable
 * choice.
 */
#include "ui/UpdateFile.h"

#include <algorithm>
#include <cctype>

#include <wx/dir.h>

namespace {

#ifdef _WIN32
const char separator = '\\';
#else
const char separator = '/';
#endif

bool EndsWithNoCase(const std::string& name, const std::string& tail) {
  // Checked first, because std::equal reads as many characters of name as tail has.
  if (name.size() < tail.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), name.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// The first match and how many were counted for it: 0, 1, or 2 when a further one exists.
std::string FirstMatch(const std::vector<std::string>& names, const std::string& tail, int& count) {
  std::string first;
  for (const std::string& name : names) {
    if (!EndsWithNoCase(name, tail)) continue;
    if (first.empty()) {
      first = name;
      count += 1;
    } else {
      count += 1;
      break;
    }
  }
  return first;
}

std::string InCurrentDirectory(const std::string& name) {
  // Stays empty, so that a missing match is not turned into a directory path.
  if (name.empty()) return name;
  return std::string(".") + separator + name;
}

}  // namespace

wxString FileNameLabel(const wxString& path) {
  // With '/' as separator, ./VX3.BIN becomes VX3.BIN; a path without one is returned whole.
  const size_t at = path.find_last_of(separator);
  if (at == wxString::npos) return path;
  return path.substr(at + 1);
}

std::vector<std::string> ListDirectoryFiles(const std::string& directory) {
  std::vector<std::string> names;
  wxDir dir(wxString::FromUTF8(directory));
  if (!dir.IsOpened()) return names;
  wxString name;
  // wxDIR_FILES alone leaves out directories and hidden files.
  for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more;
       more = dir.GetNext(&name)) {
    names.push_back(name.utf8_string());
  }
  return names;
}

std::string PickUpdateFile(const std::vector<std::string>& names, FILE* out) {
  int count = 0;
  const std::string first = FirstMatch(names, "bin", count);
  const std::string second = FirstMatch(names, ".BIN", count);
  // Also true when neither search matched: both are empty and so is the result.
  if (first == second) return InCurrentDirectory(first);
  // count is the sum of both searches.
  std::fprintf(out, "found files: %i\n", count);
  std::fflush(out);
  if (count == 1) return InCurrentDirectory(first.empty() ? second : first);
  return std::string();
}

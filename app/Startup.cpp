/*
 * Turns the command line into process-wide state before a window exists. RunStartup parses the
 * options, stores the debug level and the priority, moves the process into the program's own
 * directory and then checks the update file argument. That order matters, because AcceptUpdateFile
 * resolves a relative name against the current directory. The path helpers report failure as an
 * empty string, and RunStartup carries on with whatever it got.
 */
#include "app/Startup.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/AppPath.h"
#include "app/Globals.h"
#include "app/Trace.h"

namespace fs = std::filesystem;

const char* const usageText =
    "vx3flash - firmware update program for KTV60\n"
    "usage vx3flash [options] [updatefile]\n"
    "Valid options are:\n"
    "-d level: show additional debug informations, level\n"
    "          goes from 0 to 6 (no info to most info)\n"
    "-h      : print this\n"
    "-p      : priority from 100 (slow) to 0 (fast)\n";

int ReadDecimal(const char* text) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*at)) ++at;
  bool negative = false;
  if (*at == '+' || *at == '-') negative = *at++ == '-';
  // Saturates instead of overflowing: "-p 99999999999" is still the slowest pace.
  long long value = 0;
  for (; std::isdigit(*at); ++at) {
    value = value * 10 + (*at - '0');
    // The cap sits one above INT_MAX so that a negated value can still reach INT_MIN; a positive
    // one is brought down to INT_MAX below. Capping after each digit keeps value * 10 far inside
    // long long.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

CommandLine ParseCommandLine(int argc, const char* const* argv, FILE* err) {
  CommandLine line;
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "vx3flash";
  int index = 1;
  for (; index < argc; ++index) {
    const char* word = argv[index];
    if (word[0] != '-' || word[1] == '\0') break;  // the update file, or "-"
    if (word[1] == '-' && word[2] == '\0') {       // "--" ends the options and is consumed
      ++index;
      break;
    }
    // Letters can share a word: "-xp20" reports x and then reads p with the value 20. In "-d3p20"
    // the d takes "3p20", which reads as 3, and the p is not seen as an option.
    for (const char* letter = word + 1; *letter != '\0'; ++letter) {
      const char option = *letter;
      if (option == 'h') {
        // Options read before the h keep their effect on the result; words after it are not looked
        // at.
        line.usage = true;
        line.fileIndex = -1;
        return line;
      }
      if (option != 'd' && option != 'p') {
        std::fprintf(err, "%s: unknown option -%c\n", program, option);
        continue;
      }
      // The value is the rest of this word, else the whole next word.
      const char* value = nullptr;
      if (letter[1] != '\0') {
        value = letter + 1;
      } else if (index + 1 < argc) {
        // The next word is taken whatever it looks like: "-p -h" reads "-h" as 0, sets the
        // priority to 0 and prints no usage.
        value = argv[++index];
      }
      if (value == nullptr) {
        std::fprintf(err, "%s: option -%c requires a value\n", program, option);
      } else if (option == 'd') {
        line.debugLevel = ReadDecimal(value);
        line.debugLevelSet = true;
      } else {
        const int pace = ReadDecimal(value);
        line.priority = pace < 0 ? 0 : pace > 100 ? 100 : pace;
      }
      break;  // the value took the rest of the word
    }
  }
  // When "--" is the last word, index equals argc here and there is no file. Words after the first
  // file word are ignored.
  line.fileIndex = index < argc ? index : -1;
  return line;
}

std::string PathOnly(const std::string& path) {
  // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and an
  // empty path skips the loop.
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/' || path[i] == '\\') return path.substr(0, i == 0 ? 1 : i);
    if (path[i] == ':' && i == 1) return path.substr(0, 2);
  }
  return std::string();
}

std::string AppPathFromArgument(const char* argv0, const std::string& workingDirectory,
                                char separator) {
  if (argv0 == nullptr || argv0[0] == '\0') return std::string();
  const std::string argument(argv0);
  const bool absolute =
      argument[0] == '/' || argument[0] == '\\' ||
      (argument.size() > 1 && std::isalpha(static_cast<unsigned char>(argument[0])) &&
       argument[1] == ':');
  if (absolute) return PathOnly(argument);
  std::string joined = workingDirectory;
  if (joined.empty() || joined.back() != separator) joined += separator;
  joined += argument;
  std::error_code error;
  // A bare name that the shell found through its search path need not lie in the working
  // directory. Without this test the working directory would be returned for it.
  if (!fs::is_regular_file(fs::u8path(joined), error)) return std::string();
  return PathOnly(joined);
}

std::string FindAppPath(const char* argv0) {
  // The system's answer wins; argv[0] is only the fallback, because the caller of the program
  // chooses its text.
  std::string directory = ExecutableDirectory();
  if (!directory.empty()) return directory;
  std::error_code error;
  const std::string working = fs::current_path(error).u8string();
  if (error) return std::string();
  return AppPathFromArgument(argv0, working, static_cast<char>(fs::path::preferred_separator));
}

std::string AcceptUpdateFile(const std::string& name) {
  if (name.empty()) return std::string();
  const fs::path path = fs::u8path(name);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::string();
  // The extension is what follows the file name's last dot; a leading dot starts a hidden
  // name, not an extension.
  const std::string file = path.filename().u8string();
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string();
  // "fw.1.bin" gives "BIN" and passes; "fw." gives an empty extension and is refused below.
  std::string extension = file.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (extension != "BIN") return std::string();
  const fs::path full = fs::absolute(path, error);
  if (error) return std::string();
  return full.u8string();
}

int RunStartup(int argc, const char* const* argv, FILE* out, FILE* err) {
  const CommandLine line = ParseCommandLine(argc, argv, err);
  // Without "-d" the level already in force stays, whereas the priority is stored on each start,
  // as 50 when "-p" is absent.
  if (line.debugLevelSet) SetDebugLevel(line.debugLevel);
  priority.store(line.priority);
  if (line.usage) {
    std::fputs(usageText, out);
    std::fflush(out);
    return 0;
  }
  // Relative names, the update file's included, are taken from the program's own directory.
  const std::string directory = FindAppPath(argc > 0 ? argv[0] : nullptr);
  if (!directory.empty()) {
    std::error_code error;
    fs::current_path(fs::u8path(directory), error);  // on failure the old directory stays
  }
  DebugPrint(4, "%s\n", directory.c_str());
  commandLineFile = line.fileIndex >= 0 ? AcceptUpdateFile(argv[line.fileIndex]) : std::string();
  return -1;
}

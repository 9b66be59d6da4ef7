/*
 * Turns the argument vector into a CliOptions value and checks the update file's name and its
 * presence on disk. ParseCliArguments walks the words once, looks each option up in kOptions and
 * hands it with its value to Parser::Apply, which stores it or records an error. Rules that
 * concern several options together are checked only after the last word, so they hold in whatever
 * order the options were given. Nothing is printed here: faults travel back as text, in
 * CliOptions::error or as the result of CheckUpdateFile, which the caller runs separately.
 */
#include "cli/CliOptions.h"

#include "serial/SerialPort.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

const char* const cliHelpText =
    "Usage: vx3flash-cli [OPTION]... FILE\n"
    "Loads the update file FILE (.BIN) into a KTV60 power meter through its serial\n"
    "service connector. FILE is taken relative to the current directory.\n"
    "\n"
    "Without -P the instrument is searched on every candidate port: start the program,\n"
    "then switch the power meter on; the port on which it answers is used.\n"
    "\n"
    "Options:\n"
    "  -P, --port NAME    the port: com1..com8, a device path, or sim (the simulated\n"
    "                     instrument); only this port is searched\n"
    "  -b, --baud RATE    maximum baud rate: 19200, 38400, 57600, 115200 (default),\n"
    "                     230400, 460800 or 921600\n"
    "  -d, --debug LEVEL  debug trace to standard error, 0 (none) to 6 (most)\n"
    "  -l, --list         print the candidate ports that can be opened, and exit\n"
    "  -s, --scan         search the instrument, print its port, and exit\n"
    "      --no-search    the instrument already waits for commands on the port of -P\n"
    "  -q, --quiet        print only errors and the outcome\n"
    "  -h, --help         print this text, and exit\n"
    "  -V, --version      print the version, and exit\n"
    "\n"
    "Ctrl-C or SIGTERM during an update stops the transfer after the current block;\n"
    "the instrument then has no valid firmware until it is updated again.\n"
    "\n"
    "Environment:\n"
    "  VX3FLASH_PORTS     comma-separated port names that replace the candidate list\n"
#ifdef _WIN32
    "Texts are German when the user's regional setting is German (Germany).\n"
#else
    "  LC_ALL, LC_MESSAGES, LANG  the first one set chooses German when it names de_DE\n"
#endif
    "\n"
    "Exit status:\n"
    "   0  update successful (or --list, --scan found the instrument)\n"
    "   1  the update file cannot be opened\n"
    "   2  the update file is invalid\n"
    "   3  the serial port cannot be opened\n"
    "   6  the baud rate could not be switched\n"
    "   8  erase or data transfer failed, or the transfer was stopped\n"
    "   9  the new firmware did not start\n"
    "  11  the checksum was not written or is wrong\n"
    "  20  no instrument answered the search\n"
    "  64  usage error\n";

// Copies the help text up to its first line break, so the line shown after a usage error cannot
// drift from --help. The help text must therefore contain a line break.
std::string CliUsageLine() {
  const char* end = std::strchr(cliHelpText, '\n');
  return std::string(cliHelpText, end);
}

bool IsAcceptedMaxBaudRate(int baud) {
  // The settings dialog's rates and the layer's faster ones.
  return baud >= 19200 && IsSupportedBaudRate(baud);
}

namespace {

// Digits only, at most 7 of them, so the value always fits an int.
bool ReadNumber(const std::string& text, int* value) {
  // Seven digits reach at most 9999999. A sign, a blank or a dot fails, so the result is never
  // negative, and *value is written only on success.
  if (text.empty() || text.size() > 7) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Parser::Apply switches on id. It is separate from shortName because --no-search needs an id but
// has no short form.
struct OptionSpec {
  char id;
  char shortName;  // 0: long form only
  const char* longName;
  bool takesValue;
};

const OptionSpec kOptions[] = {
    {'P', 'P', "port", true},   {'b', 'b', "baud", true},  {'d', 'd', "debug", true},
    {'l', 'l', "list", false},  {'s', 's', "scan", false}, {'n', 0, "no-search", false},
    {'q', 'q', "quiet", false}, {'h', 'h', "help", false}, {'V', 'V', "version", false},
};

const OptionSpec* FindShort(char c) {
  for (const OptionSpec& o : kOptions)
    if (o.shortName != 0 && o.shortName == c) return &o;
  return nullptr;
}

const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& o : kOptions)
    if (name == o.longName) return &o;
  return nullptr;
}

// How the option was written, for messages: "-b" or "--baud".
std::string Spelling(const OptionSpec& o, bool asLong) {
  return asLong ? std::string("--") + o.longName : std::string("-") + o.shortName;
}

// Collects the result while the words are read. list, scan and files stay outside options because
// their combinations can be judged only when all words are known; until then action stays Update
// unless Fail, -h or -V changes it.
class Parser {
 public:
  Parser() = default;

  // false ends the parsing (an error, -h or -V).
  bool Apply(const OptionSpec& o, bool asLong, const std::string& value) {
    const std::string name = Spelling(o, asLong);
    switch (o.id) {
      case 'P':
        // "--port=" gives an empty value. It must not be stored, because an empty port means
        // searching every candidate.
        if (value.empty()) return Fail("option '" + name + "' needs a port name");
        options.port = value;
        return true;
      case 'b': {
        int baud = 0;
        if (!ReadNumber(value, &baud) || !IsAcceptedMaxBaudRate(baud))
          return Fail("unacceptable baud rate '" + value +
                      "' (19200, 38400, 57600, 115200, 230400, 460800, 921600)");
        options.baud = baud;
        return true;
      }
      case 'd': {
        int level = 0;
        // No lower bound is needed, since ReadNumber yields no negative value.
        if (!ReadNumber(value, &level) || level > 6)
          return Fail("unacceptable debug level '" + value + "' (0 to 6)");
        options.debugLevel = level;
        return true;
      }
      case 'l':
        list = true;
        return true;
      case 's':
        scan = true;
        return true;
      case 'n':
        options.noSearch = true;
        return true;
      case 'q':
        options.quiet = true;
        return true;
      case 'h':
        options.action = CliAction::Help;
        return false;
      case 'V':
        options.action = CliAction::Version;
        return false;
    }
    return Fail("unknown option '" + name + "'");
  }

  // Returns false so that Apply can record a fault and end the parsing in one statement.
  bool Fail(const std::string& message) {
    options.action = CliAction::UsageError;
    options.error = message;
    return false;
  }

  CliOptions options;
  bool list = false;
  bool scan = false;
  int files = 0;
};

}  // namespace

CliOptions ParseCliArguments(int argc, const char* const* argv) {
  Parser p;
  bool optionsEnded = false;
  std::string extraFile;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i] ? argv[i] : "";
    // A lone "-" and an empty word count as file names, as does everything after "--".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      // The first name is kept as the update file and the second only for the error message: given
      // a, b and c, the message names b.
      if (p.files++ == 0)
        p.options.file = word;
      else if (p.files == 2)
        extraFile = word;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word[1] == '-') {
      const size_t eq = word.find('=');
      // In --baud=57600, eq is 6 and the name is the 4 characters from index 2, "baud". Without
      // '=' the count is npos, which takes the rest of the word.
      const std::string name = word.substr(2, eq == std::string::npos ? eq : eq - 2);
      const OptionSpec* o = FindLong(name);
      if (!o) {
        p.Fail("unknown option '--" + name + "'");
        return p.options;
      }
      std::string value;
      if (o->takesValue) {
        if (eq != std::string::npos) {
          value = word.substr(eq + 1);
        } else if (i + 1 < argc) {
          // The next word is consumed whatever it looks like, so "--port --quiet" names a port
          // "--quiet".
          value = argv[++i];
        } else {
          p.Fail("option '--" + name + "' needs a value");
          return p.options;
        }
      } else if (eq != std::string::npos) {
        p.Fail("option '--" + name + "' takes no value");
        return p.options;
      }
      if (!p.Apply(*o, true, value)) return p.options;
      continue;
    }
    // A cluster of short options; a value option takes the rest of the word or the next one.
    for (size_t k = 1; k < word.size(); ++k) {
      const OptionSpec* o = FindShort(word[k]);
      if (!o) {
        p.Fail(std::string("unknown option '-") + word[k] + "'");
        return p.options;
      }
      std::string value;
      if (o->takesValue) {
        // "-qb57600" sets quiet, then b takes "57600". In "-b=57600" the value is "=57600", which
        // ReadNumber rejects.
        if (k + 1 < word.size()) {
          value = word.substr(k + 1);
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          p.Fail(std::string("option '-") + word[k] + "' needs a value");
          return p.options;
        }
        if (!p.Apply(*o, false, value)) return p.options;
        // The rest of the word, if any, was the value, so no letter of it may be read as an
        // option.
        break;
      }
      if (!p.Apply(*o, false, value)) return p.options;
    }
  }

  // A reference, so what p.Fail records below is also in the value returned. When no branch
  // objects, action is still Update.
  CliOptions& o = p.options;
  if (p.list && p.scan) {
    p.Fail("--list and --scan exclude each other");
  } else if (p.list || p.scan) {
    const char* name = p.list ? "--list" : "--scan";
    if (p.files > 0)
      p.Fail(std::string(name) + " takes no update file");
    else if (o.noSearch)
      p.Fail(std::string(name) + " and --no-search exclude each other");
    else
      o.action = p.list ? CliAction::List : CliAction::Scan;
  } else if (p.files == 0) {
    p.Fail("missing update file");
  } else if (p.files > 1) {
    p.Fail("more than one update file: '" + extraFile + "'");
  } else if (o.noSearch && o.port.empty()) {
    p.Fail("--no-search needs the port named with -P");
  }
  return o;
}

std::string CheckUpdateFile(const std::string& path) {
  const std::string quoted = "'" + path + "'";
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  // The dot must come after the last separator, so "dir.BIN/update" has no extension. For
  // "update.BIN" the size is 10 and the dot is at 6, which leaves 4: the dot and three letters.
  bool bin = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
             path.size() - dot == 4;
  // bin in the condition keeps path[dot + k] from being read when there is no dot or the extension
  // has another length. The cast is needed because toupper is undefined for negative char values.
  for (size_t k = 1; bin && k < 4; ++k)
    bin = std::toupper(static_cast<unsigned char>(path[dot + k])) == "BIN"[k - 1];
  if (!bin) return "update file " + quoted + " does not end in .BIN";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "update file " + quoted + " not found";
  if ((st.st_mode & S_IFMT) != S_IFREG) return "update file " + quoted + " is not a file";
  return "";
}

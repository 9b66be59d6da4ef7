// The console program's command line: options, the update file argument, the help text.
#pragma once

#include <string>

// Exit statuses of the console program beyond the TransferResult values.
enum CliExitStatus {
  EXIT_NOT_FOUND = 20,  // no instrument answered the search
  EXIT_USAGE = 64,      // as sysexits' EX_USAGE
};

enum class CliAction { Update, List, Scan, Help, Version, UsageError };

struct CliOptions {
  CliAction action = CliAction::Update;
  std::string port;  // empty: search every candidate
  int baud = 115200;
  int debugLevel = 0;
  bool noSearch = false;
  bool quiet = false;
  std::string file;   // as given, relative to the current directory
  std::string error;  // UsageError: the one-line message
};

// The rates -b accepts: the settings dialog's and the layer's three faster ones.
bool IsAcceptedMaxBaudRate(int baud);

// Reads argv[1..argc-1]. -h and -V end the parsing at once; the first fault ends it with
// UsageError. The update file is only checked for being there once, not on the disk.
CliOptions ParseCliArguments(int argc, const char* const* argv);

// Empty when path names an existing regular file whose name ends in ".BIN" (any letter case);
// else the one-line reason.
std::string CheckUpdateFile(const std::string& path);

// The --help text; its first line is the usage line repeated after a usage error.
extern const char* const cliHelpText;
std::string CliUsageLine();

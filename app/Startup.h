// The start-up logic of the program, without any window: the command line, the program's
// directory, the update file argument. MyApp::OnInit only calls this.
#pragma once

#include <cstdio>
#include <string>

// The usage text of "-h", byte for byte.
extern const char* const usageText;

// Decimal reading as atoi: leading blanks and a sign allowed, stops at the first other
// character, no digits give 0.
int ReadDecimal(const char* text);

struct CommandLine {
  int debugLevel = 0;
  bool debugLevelSet = false;
  int priority = 50;   // clamped to 0..100
  bool usage = false;  // "-h" was reached
  int fileIndex = -1;  // argv index where option parsing stopped, -1 when all were consumed
};

// The option grammar "d:hp:". Unknown letters and a "-d"/"-p" without a value are reported on
// err; parsing stops at "h" (usage set).
CommandLine ParseCommandLine(int argc, const char* const* argv, FILE* err);

// The directory of the program file, or empty.
std::string FindAppPath(const char* argv0);

// The full path of name when it is an existing file whose extension, upper-cased, is "BIN"
// (a relative name is taken from the current directory); else empty.
std::string AcceptUpdateFile(const std::string& name);

// OnInit's steps before any window: parse, set debugLevel and priority, print the usage to out
// for "-h", change to the program's directory, trace it, fill commandLineFile.
// Returns -1 to go on, or the exit status when the process is to end now (0 after "-h").
int RunStartup(int argc, const char* const* argv, FILE* out, FILE* err);

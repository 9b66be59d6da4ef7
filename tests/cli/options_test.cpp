/*
 * Tests the command line parser and the check of the update file's name. The parser tests run
 * tables of argument lists through Parse and compare the resulting CliOptions, or the exact error
 * text when the action is UsageError. These need no files, because the file named on the command
 * line is judged separately by CheckUpdateFile. The UpdateFileCheck tests create real files and
 * folders for that in a temporary directory.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Puts the program name in front, as argv[0] of a real call. No null pointer follows the last
// word, unlike in main's argv, so the count alone bounds the array.
CliOptions Parse(std::vector<const char*> words) {
  words.insert(words.begin(), "vx3flash-cli");
  return ParseCliArguments(static_cast<int>(words.size()), words.data());
}

TEST(CliOptions, AcceptedForms) {
  struct Case {
    std::vector<const char*> argv;
    std::string port;
    int baud;
    int debug;
    bool noSearch, quiet;
    std::string file;
  };
  // A value may be attached or follow as its own word. "-qd6" is -q followed by -d with the value
  // 6. After "--" a word with a leading dash is the file, and a lone "-" is a file name too.
  // Without -b the rate is 115200.
  const Case cases[] = {
      {{"fw.BIN"}, "", 115200, 0, false, false, "fw.BIN"},
      {{"-P", "com3", "fw.bin"}, "com3", 115200, 0, false, false, "fw.bin"},
      {{"-Pcom3", "fw.BIN"}, "com3", 115200, 0, false, false, "fw.BIN"},
      {{"--port", "/dev/ttyUSB0", "fw.BIN"}, "/dev/ttyUSB0", 115200, 0, false, false, "fw.BIN"},
      {{"--port=sim", "--no-search", "fw.BIN"}, "sim", 115200, 0, true, false, "fw.BIN"},
      {{"-b", "19200", "fw.BIN"}, "", 19200, 0, false, false, "fw.BIN"},
      {{"--baud=921600", "fw.BIN"}, "", 921600, 0, false, false, "fw.BIN"},
      {{"-qd6", "fw.BIN"}, "", 115200, 6, false, true, "fw.BIN"},
      {{"-d", "0", "-q", "fw.BIN"}, "", 115200, 0, false, true, "fw.BIN"},
      {{"fw.BIN", "-b", "57600"}, "", 57600, 0, false, false, "fw.BIN"},
      {{"--", "-odd.BIN"}, "", 115200, 0, false, false, "-odd.BIN"},
      {{"-"}, "", 115200, 0, false, false, "-"},
  };
  for (const Case& c : cases) {
    const CliOptions o = Parse(c.argv);
    SCOPED_TRACE(c.argv.front());
    // A failed parse stops the test here with the parser's own message, before its other fields
    // are compared.
    ASSERT_EQ(o.action, CliAction::Update) << o.error;
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(o.baud, c.baud);
    EXPECT_EQ(o.debugLevel, c.debug);
    EXPECT_EQ(o.noSearch, c.noSearch);
    EXPECT_EQ(o.quiet, c.quiet);
    EXPECT_EQ(o.file, c.file);
  }
}

TEST(CliOptions, Actions) {
  // Listing and scanning need no update file, unlike a plain call, which fails with "missing
  // update file".
  EXPECT_EQ(Parse({"-l"}).action, CliAction::List);
  EXPECT_EQ(Parse({"--list", "-P", "sim"}).action, CliAction::List);
  EXPECT_EQ(Parse({"-s"}).action, CliAction::Scan);
  EXPECT_EQ(Parse({"--scan", "-P", "sim"}).port, "sim");
  // -h and -V end the parsing, whatever follows.
  EXPECT_EQ(Parse({"-h", "--bogus"}).action, CliAction::Help);
  EXPECT_EQ(Parse({"fw.BIN", "--help"}).action, CliAction::Help);
  // In a group of short letters -V counts just as it does alone.
  EXPECT_EQ(Parse({"-qV"}).action, CliAction::Version);
  EXPECT_EQ(Parse({"--version"}).action, CliAction::Version);
}

TEST(CliOptions, UsageErrors) {
  struct Case {
    std::vector<const char*> argv;
    std::string error;
  };
  // The messages quote the offending part alone: "-qx" reports '-x', since -q is valid.
  // "99999999999" does not fit a 32-bit int and must be refused with its own digits rather than
  // wrap to another number. "-d" followed by "-1" takes the "-1" as its value, so the complaint is
  // about the level and not about an unknown option.
  const Case cases[] = {
      {{}, "missing update file"},
      {{"-q"}, "missing update file"},
      {{"a.BIN", "b.BIN"}, "more than one update file: 'b.BIN'"},
      {{"-x", "fw.BIN"}, "unknown option '-x'"},
      {{"-qx", "fw.BIN"}, "unknown option '-x'"},
      {{"--bogus", "fw.BIN"}, "unknown option '--bogus'"},
      {{"--port"}, "option '--port' needs a value"},
      {{"fw.BIN", "-P"}, "option '-P' needs a value"},
      {{"-P", "", "fw.BIN"}, "option '-P' needs a port name"},
      {{"--list=yes"}, "option '--list' takes no value"},
      {{"-b", "9600", "fw.BIN"},
       "unacceptable baud rate '9600' (19200, 38400, 57600, 115200, 230400, 460800, 921600)"},
      {{"-b", "115200x", "fw.BIN"},
       "unacceptable baud rate '115200x' (19200, 38400, 57600, 115200, 230400, 460800, 921600)"},
      {{"--baud=", "fw.BIN"},
       "unacceptable baud rate '' (19200, 38400, 57600, 115200, 230400, 460800, 921600)"},
      {{"-b", "99999999999", "fw.BIN"},
       "unacceptable baud rate '99999999999' (19200, 38400, 57600, 115200, 230400, 460800, "
       "921600)"},
      {{"-d", "7", "fw.BIN"}, "unacceptable debug level '7' (0 to 6)"},
      {{"-d", "-1", "fw.BIN"}, "unacceptable debug level '-1' (0 to 6)"},
      {{"--no-search", "fw.BIN"}, "--no-search needs the port named with -P"},
      {{"-l", "-s"}, "--list and --scan exclude each other"},
      {{"-l", "fw.BIN"}, "--list takes no update file"},
      {{"-s", "--no-search", "-P", "sim"}, "--scan and --no-search exclude each other"},
  };
  for (const Case& c : cases) {
    const CliOptions o = Parse(c.argv);
    EXPECT_EQ(o.action, CliAction::UsageError) << c.error;
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(CliOptions, AcceptedRates) {
  for (int baud : {19200, 38400, 57600, 115200, 230400, 460800, 921600})
    EXPECT_TRUE(IsAcceptedMaxBaudRate(baud)) << baud;
  // 100000 lies between two accepted rates: the check is for exact values, not for a range.
  for (int baud : {0, 1200, 9600, 100000, 1000000}) EXPECT_FALSE(IsAcceptedMaxBaudRate(baud));
}

TEST(CliOptions, HelpNamesEveryOptionAndStatus) {
  const std::string help = cliHelpText;
  EXPECT_EQ(CliUsageLine(), "Usage: vx3flash-cli [OPTION]... FILE");
  for (const char* word : {"--port", "--baud", "--debug", "--list", "--scan", "--no-search",
                           "--quiet", "--help", "--version", "VX3FLASH_PORTS"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  // The numbers are matched with their line start and padding, so "\n   1 " cannot be satisfied by
  // the line for 11.
  for (const char* status : {"\n   0 ", "\n   1 ", "\n   2 ", "\n   3 ", "\n   6 ", "\n   8 ",
                             "\n   9 ", "\n  11 ", "\n  20 ", "\n  64 "})
    EXPECT_NE(help.find(status), std::string::npos) << status;
}

class UpdateFileCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/vx3cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Make(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(path) << "x";
    return path;
  }
  std::string dir_;
};

TEST_F(UpdateFileCheck, ExistingFileEndingInBinInAnyCase) {
  // The last dot decides: "a.b.bIn" counts as ending in .BIN.
  for (const char* name : {"fw.BIN", "fw.bin", "fw.Bin", "a.b.bIn"})
    EXPECT_EQ(CheckUpdateFile(Make(name)), "") << name;
}

// The ending must match whole and with its dot, so "fw.BINX" and a file called just "BIN" are
// refused. The absent file and the folder do end in .BIN, which brings out the other two messages.
TEST_F(UpdateFileCheck, Refused) {
  const std::string txt = Make("fw.txt");
  EXPECT_EQ(CheckUpdateFile(txt), "update file '" + txt + "' does not end in .BIN");
  const std::string binx = Make("fw.BINX");
  EXPECT_EQ(CheckUpdateFile(binx), "update file '" + binx + "' does not end in .BIN");
  const std::string bare = Make("BIN");
  EXPECT_EQ(CheckUpdateFile(bare), "update file '" + bare + "' does not end in .BIN");
  const std::string missing = dir_ + "/missing.BIN";
  EXPECT_EQ(CheckUpdateFile(missing), "update file '" + missing + "' not found");
  const std::string folder = dir_ + "/folder.BIN";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(CheckUpdateFile(folder), "update file '" + folder + "' is not a file");
  // A dot in a folder name is not the file's extension.
  const std::string dotted = dir_ + "/x.BIN";
  ASSERT_EQ(mkdir(dotted.c_str(), 0755), 0);
  std::ofstream(dotted + "/fw") << "x";
  EXPECT_EQ(CheckUpdateFile(dotted + "/fw"),
            "update file '" + dotted + "/fw' does not end in .BIN");
}

}  // namespace

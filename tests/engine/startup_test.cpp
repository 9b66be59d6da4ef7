/*
 * Checks how the program starts: it reads its options and update file from the command line, finds
 * its own directory and makes that the current one. Most of the work is a table of command lines,
 * each run through RunStartup with two temporary files in place of the standard streams. The
 * results are compared with the returned code, the written text and the globals for debug level,
 * priority and file. Those globals and the current directory belong to the whole process, so the
 * fixture puts them back after each test. Smaller tests cover number reading, the trace and the
 * directory rule.
 */
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "app/AppPath.h"
#include "app/Globals.h"
#include "app/Startup.h"
#include "app/Trace.h"
#include "support/TraceCapture.h"

namespace fs = std::filesystem;

namespace {

// Typed here on its own, so a slip in the program's copy shows.
const char kUsage[] =
    "vx3flash - firmware update program for KTV60\n"
    "usage vx3flash [options] [updatefile]\n"
    "Valid options are:\n"
    "-d level: show additional debug informations, level\n"
    "          goes from 0 to 6 (no info to most info)\n"
    "-h      : print this\n"
    "-p      : priority from 100 (slow) to 0 (fast)\n";

// The program's directory as the system tells it, found here without the code under test.
std::string SelfDirectory() {
#ifdef _WIN32
  char name[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
  // A result as large as the buffer means that the name was cut off, so it counts as a failure
  // like 0 does. Callers see an empty string.
  if (length == 0 || length >= MAX_PATH) return std::string();
  return fs::path(std::string(name, length)).parent_path().string();
#else
  char target[PATH_MAX + 1];
  const ssize_t length = readlink("/proc/self/exe", target, PATH_MAX);
  // readlink does not terminate the text with a zero, so the string is built from the returned
  // length.
  if (length <= 0) return std::string();
  return fs::path(std::string(target, static_cast<size_t>(length))).parent_path().string();
#endif
}

// A new folder of a name no other test program uses, inside parent.
std::string MakeFolder(const std::string& parent, const std::string& prefix) {
  // The counter separates folders made within one process; the clock and the random number
  // separate processes that run side by side.
  static std::atomic<int> serial{0};
  std::random_device random;
  for (;;) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name = prefix + std::to_string(stamp % 1000000007) + "-" +
                             std::to_string(random()) + "-" + std::to_string(serial++);
    const fs::path folder = fs::path(parent) / name;
    // create_directory returns false if the folder already exists, and the loop then tries a new
    // name. Other failures throw, so the loop does not spin on a parent that cannot be written to.
    if (fs::create_directory(folder)) return folder.string();
  }
}

// Collects what the program writes to one of its standard streams, in a file of its own.
class Stream {
 public:
  explicit Stream(const std::string& folder) {
    static std::atomic<int> serial{0};
    path_ = (fs::path(folder) / ("stream-" + std::to_string(serial++))).string();
    // Opened for writing and reading, because Text reads back what the program wrote, and in
    // binary mode so that line ends stay as they were written.
    file_ = std::fopen(path_.c_str(), "w+b");
  }
  ~Stream() {
    // The file is closed before it is removed, since Windows does not remove a file that is still
    // open this way.
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  FILE* file() const { return file_; }
  std::string Text() {
    // C requires a flush or a change of position between writing and reading on one stream.
    // Rewinding also makes Text return everything from the start.
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
};

// The same path spelt with the system's own separators, for comparing.
std::string Preferred(const std::string& path) {
  return fs::path(path).make_preferred().string();
}

// Placeholders in arguments and expectations: $T the folder of update files (an absolute
// path inside the program's directory), $R the same folder relative to the program's directory.
struct StartupCase {
  // Kept with their placeholders, because the folders do not exist yet when the table is built;
  // the test expands them when it runs.
  std::vector<std::string> words;  // after the program's name
  int debugLevel;
  int priority;
  std::string file;
  std::string out;
  std::string err;
  // Compared with the return value of RunStartup: 0 after the usage text, and -1, written as kOn
  // in the table, when the program should carry on.
  int exit;  // -1: the program goes on
};

// Prints a failing case as its command line. The brackets make empty words and words with blanks
// visible.
std::ostream& operator<<(std::ostream& out, const StartupCase& c) {
  out << "vx3flash";
  for (const auto& word : c.words) out << " [" << word << "]";
  return out;
}

const std::string kGo;  // nothing written
const std::string kNoFile;
constexpr int kOn = -1;

std::string Unknown(char letter) {
  return std::string("vx3flash: unknown option -") + letter + "\n";
}
std::string NoValue(char letter) {
  return std::string("vx3flash: option -") + letter + " requires a value\n";
}

class StartupTest : public ::testing::TestWithParam<StartupCase> {
 public:
  // Runs once for the parameterized cases and once more for the plain test on this fixture,
  // because GoogleTest treats them as separate suites. Each run makes its own folders and sets the
  // static names anew, after the previous run has removed its own.
  static void SetUpTestSuite() {
    programDirectory = SelfDirectory();
    ASSERT_FALSE(programDirectory.empty());
    // The folder lies inside the program's directory, so its bare name works as a relative path
    // once the program has made that directory the current one.
    const std::string files = MakeFolder(programDirectory, "vx3startup-");
    filesDirectory = files;
    relativeName = fs::path(files).filename().string();
    for (const char* name : {"x.bin", "x.Bin", "x.BIN", "x.bIn", "x.bin.txt", "x", ".bin", "a.bin",
                             "y.bin", "firmware v2.bin"})
      std::ofstream(files + "/" + name) << "firmware";
    // A folder with a fitting extension, for the case that the name alone must not be enough.
    fs::create_directory(files + "/dir.bin");
    // The start directory holds a file of a relative name that the program's directory lacks.
    const std::string start = MakeFolder(fs::temp_directory_path().string(), "vx3start-");
    startDirectory = start;
    // The start directory gets a folder of the same relative name. If the program looked there, it
    // would find only-in-start.bin and the case would fail.
    fs::create_directory(start + "/" + relativeName);
    std::ofstream(start + "/" + relativeName + "/only-in-start.bin") << "firmware";
    std::ofstream(start + "/start.bin") << "firmware";
  }
  static void TearDownTestSuite() {
    // Passing an error code keeps remove_all from throwing, so a leftover file cannot fail the
    // suite.
    std::error_code error;
    fs::remove_all(filesDirectory, error);
    fs::remove_all(startDirectory, error);
  }

 protected:
  void SetUp() override { initial_ = fs::current_path(); }
  // RunStartup moves the process to another directory, so the old one comes back first; otherwise
  // later tests, and the removal of the folders, would depend on which case ran last. Priority
  // goes back to 50, the value the table expects without -p.
  void TearDown() override {
    fs::current_path(initial_);
    SetDebugLevel(0);
    priority.store(50);
    commandLineFile.clear();
  }

  static std::string Expand(std::string text) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"$T", filesDirectory},
                                      std::pair<std::string, std::string>{"$R", relativeName}}) {
      // Searches from the beginning after each replacement, so repeated marks are handled too. A
      // value must not contain its own mark, or the loop would not end.
      for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, mark.size(), value);
    }
    return text;
  }

  // Static, because the functions that set up and tear down the suite run without a fixture
  // object.
  static std::string programDirectory, filesDirectory, relativeName, startDirectory;

 private:
  fs::path initial_;
};

std::string StartupTest::programDirectory, StartupTest::filesDirectory, StartupTest::relativeName,
    StartupTest::startDirectory;

TEST_P(StartupTest, ParsesTheCommandLine) {
  const StartupCase& c = GetParam();
  std::vector<std::string> words{"vx3flash"};
  // All words are stored before the pointers are taken. Adding a word later could move the strings
  // and leave the pointers in argv dangling.
  for (const auto& word : c.words) words.push_back(Expand(word));
  std::vector<const char*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  // A C argument list ends with a null pointer that the count leaves out, so RunStartup gets
  // words.size(), not argv.size().
  argv.push_back(nullptr);

  fs::current_path(startDirectory);
  SetDebugLevel(0);
  priority.store(-7);  // shows that start-up sets it
  // Like the -7 above, a value no case expects: a start without an update file has to clear it.
  commandLineFile = "stale";
  Stream out(startDirectory), err(startDirectory);
  ASSERT_NE(out.file(), nullptr);
  ASSERT_NE(err.file(), nullptr);

  const int exit = RunStartup(static_cast<int>(words.size()), argv.data(), out.file(), err.file());

  EXPECT_EQ(exit, c.exit);
  // Checked even when the usage text ended the run, since options read before -h keep their
  // effect: "-d4", "-h" leaves the level at 4.
  EXPECT_EQ(debugLevel.load(), c.debugLevel);
  EXPECT_EQ(priority.load(), c.priority);
  EXPECT_EQ(out.Text(), c.out);
  EXPECT_EQ(err.Text(), c.err);
  // After the usage text the program ends, so the file and the current directory are compared only
  // when it carries on.
  if (c.exit == kOn) {
    EXPECT_EQ(Preferred(commandLineFile), Preferred(Expand(c.file)));
    EXPECT_EQ(fs::current_path().string(), programDirectory);
  }
}

// Each case lists the words, level, priority, file, standard output, error output and return
// value. In "-d3p20" the value is all of "3p20", which reads as 3, so the priority stays at 50. In
// "-d", "-p" the second word is the value and reads as 0. In "-d4p", "9", "-d5" the level is 4,
// then "9" ends the options, so "-d5" has no effect. For "99999999999" the reading stops at the
// largest int, and the pace is then limited to 100.
INSTANTIATE_TEST_SUITE_P(
    Grammar, StartupTest,
    ::testing::Values(
        // Defaults.
        StartupCase{{}, 0, 50, kNoFile, kGo, kGo, kOn},
        // Usage: printed when "h" is reached, before anything else of the word.
        StartupCase{{"-h"}, 0, 50, "", kUsage, kGo, 0},
        StartupCase{{"-hd4"}, 0, 50, "", kUsage, kGo, 0},
        StartupCase{{"-d4", "-h"}, 4, 50, "", kUsage, kGo, 0},
        StartupCase{{"-p20", "-h", "-d4"}, 0, 20, "", kUsage, kGo, 0},
        StartupCase{{"-zh"}, 0, 50, "", kUsage, Unknown('z'), 0},
        // The value in the same word or the next; the rest of the word is the value.
        StartupCase{{"-d4"}, 4, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d", "4"}, 4, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d3p20"}, 3, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d", "-p"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d4", "-p", "30"}, 4, 30, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p", "7", "-p", "9"}, 0, 9, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d2", "-d", "6"}, 6, 50, kNoFile, kGo, kGo, kOn},
        // Decimal reading: blanks and a sign, stops at another character, no digits give 0.
        StartupCase{{"-d", "  -3"}, -3, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d+6"}, 6, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d12abc"}, 12, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-dabc"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d", "99"}, 99, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p 70"}, 0, 70, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p", "x"}, 0, 0, kNoFile, kGo, kGo, kOn},
        // The pace is kept within 0..100.
        StartupCase{{"-p150"}, 0, 100, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p", "-5"}, 0, 0, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p0"}, 0, 0, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p100"}, 0, 100, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p", "99999999999"}, 0, 100, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-p", "-99999999999"}, 0, 0, kNoFile, kGo, kGo, kOn},
        // Unknown letters are reported with the program's name and skipped.
        StartupCase{{"-z"}, 0, 50, kNoFile, kGo, Unknown('z'), kOn},
        StartupCase{{"-zd2"}, 2, 50, kNoFile, kGo, Unknown('z'), kOn},
        StartupCase{{"-:"}, 0, 50, kNoFile, kGo, Unknown(':'), kOn},
        StartupCase{{"-xy", "-d1"}, 1, 50, kNoFile, kGo, Unknown('x') + Unknown('y'), kOn},
        StartupCase{{"-z", "$T/x.bin"}, 0, 50, "$T/x.bin", kGo, Unknown('z'), kOn},
        // A value missing at the end is reported and ignored.
        StartupCase{{"-d"}, 0, 50, kNoFile, kGo, NoValue('d'), kOn},
        StartupCase{{"-p"}, 0, 50, kNoFile, kGo, NoValue('p'), kOn},
        StartupCase{{"-d4", "-p"}, 4, 50, kNoFile, kGo, NoValue('p'), kOn},
        StartupCase{{"-p10", "-zd"}, 0, 10, kNoFile, kGo, Unknown('z') + NoValue('d'), kOn},
        // The first non-option word ends the options; "-" is such a word, "--" is consumed.
        StartupCase{{"$R/a.bin", "-d", "4"}, 0, 50, "$T/a.bin", kGo, kGo, kOn},
        StartupCase{{"-", "-d4"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"--", "-d4"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"--", "-h"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-d4", "--", "-d5"}, 4, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"--"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"--", "$T/x.bin"}, 0, 50, "$T/x.bin", kGo, kGo, kOn},
        StartupCase{{"-d", "1", "$T/x.bin", "-d", "5"}, 1, 50, "$T/x.bin", kGo, kGo, kOn},
        StartupCase{{"$T/x.bin", "$T/y.bin"}, 0, 50, "$T/x.bin", kGo, kGo, kOn},
        StartupCase{{"$T/missing.bin", "$T/y.bin"}, 0, 50, kNoFile, kGo, kGo, kOn},
        // The update file: an existing file whose extension, upper-cased, is "BIN".
        StartupCase{{"$T/x.bin"}, 0, 50, "$T/x.bin", kGo, kGo, kOn},
        StartupCase{{"$T/x.Bin"}, 0, 50, "$T/x.Bin", kGo, kGo, kOn},
        StartupCase{{"$T/x.BIN"}, 0, 50, "$T/x.BIN", kGo, kGo, kOn},
        StartupCase{{"$T/x.bIn"}, 0, 50, "$T/x.bIn", kGo, kGo, kOn},
        StartupCase{{"$T/firmware v2.bin"}, 0, 50, "$T/firmware v2.bin", kGo, kGo, kOn},
        StartupCase{{"$T/x.bin.txt"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"$T/x"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"$T/.bin"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"$T/dir.bin"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"$T/missing.bin"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{""}, 0, 50, kNoFile, kGo, kGo, kOn},
        // A relative name is looked up in the program's directory, not the start directory.
        StartupCase{{"$R/x.BIN"}, 0, 50, "$T/x.BIN", kGo, kGo, kOn},
        StartupCase{{"$R/only-in-start.bin"}, 0, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"start.bin"}, 0, 50, kNoFile, kGo, kGo, kOn},
        // Everything together.
        StartupCase{{"-d4p", "9", "-d5"}, 4, 50, kNoFile, kGo, kGo, kOn},
        StartupCase{{"-zd4", "-p", "30", "$R/x.bin", "-p", "90"},
                    4,
                    30,
                    "$T/x.bin",
                    kGo,
                    Unknown('z'),
                    kOn}));

// Leading blanks and one sign are skipped, and reading stops at the first character that is no
// digit. A blank after the sign therefore gives 0. Numbers beyond the range of int end at its
// limits instead of wrapping: 2147483648 gives INT_MAX.
TEST(ReadDecimalTest, ReadsAsTheCLibraryDoes) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0},
               {"42", 42},
               {"  7", 7},
               {"\t-12", -12},
               {"+5", 5},
               {"3x4", 3},
               {"x", 0},
               {"", 0},
               {"-", 0},
               {"- 3", 0},
               {"2147483647", INT_MAX},
               {"-2147483648", INT_MIN},
               {"2147483648", INT_MAX},
               {"-9999999999999999999999", INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << "\"" << c.text << "\"";
}

// Uses the fixture for its folders and its cleanup. It has no parameter, so GetParam must not be
// called here.
TEST_F(StartupTest, TracesTheProgramDirectoryAtLevel4) {
  for (const auto& [level, expected] :
       {std::pair<const char*, std::string>{"4", programDirectory + "\n"},
        std::pair<const char*, std::string>{"3", ""}}) {
    TraceCapture trace(0);
    // The level comes from the command line itself, so the directory can be traced only after the
    // options have been read. Level 4 shows it and level 3 is just too low.
    const char* argv[] = {"vx3flash", "-d", level, nullptr};
    Stream out(startDirectory), err(startDirectory);
    EXPECT_EQ(RunStartup(3, argv, out.file(), err.file()), kOn);
    EXPECT_EQ(trace.Text(), expected) << "level " << level;
  }
}

TEST(FindAppPathTest, IsTheDirectoryOfTheRunningProgram) {
  // The argument names a folder the test does not run from, so the result shows that the system's
  // answer goes before the argument.
  EXPECT_EQ(FindAppPath("elsewhere/vx3flash"), SelfDirectory());
  EXPECT_EQ(ExecutableDirectory(), SelfDirectory());
}

// The rule on the first argument, for when the system cannot tell.
TEST(FindAppPathTest, FromTheArgument) {
  const std::string folder = MakeFolder(fs::temp_directory_path().string(), "vx3path-");
  // The program's file exists both in the folder and in its bin folder, so each relative case has
  // a real file to find.
  fs::create_directory(folder + "/bin");
  std::ofstream(folder + "/bin/vx3flash") << "program";
  std::ofstream(folder + "/vx3flash") << "program";
  // An absolute path or one with a drive just loses its last part, and nothing is looked up, so
  // the working directory /nowhere does no harm. The root keeps its slash and "C:" its colon. A
  // relative path is joined to the working directory and must lead to an existing file; otherwise
  // the result is empty. A working directory that already ends in a separator does not get a
  // second one.
  const struct {
    const char* argument;
    std::string working;
    std::string expected;
  } cases[] = {
      {"/usr/bin/vx3flash", "/nowhere", "/usr/bin"},
      {"/vx3flash", "/nowhere", "/"},
      {"\\tools\\vx3flash.exe", "/nowhere", "\\tools"},
      {"C:\\tools\\vx3flash.exe", "/nowhere", "C:\\tools"},
      {"C:vx3flash.exe", "/nowhere", "C:"},
      {"bin/vx3flash", folder, folder + "/bin"},
      {"bin/vx3flash", folder + "/", folder + "/bin"},
      {"vx3flash", folder, folder},
      {"bin/missing", folder, ""},
      {"bin", folder, ""},  // a folder is not the program file
      {"", folder, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AppPathFromArgument(c.argument, c.working, '/'), c.expected)
        << c.argument << " in " << c.working;
  // A null argument, which a caller of the program can cause with an empty argument list, gives an
  // empty result too.
  EXPECT_EQ(AppPathFromArgument(nullptr, folder, '/'), "");
  fs::remove_all(folder);
}

}  // namespace

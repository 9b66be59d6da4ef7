// The built console program, run as a child process against pseudo-terminals, the simulated
// instrument and names the test makes.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "sim/Instrument.h"
#include "support/ScratchDir.h"

namespace {

// The path comes from the build as a macro. ChildProcess changes to the scratch directory before
// execve, which does not search PATH, so a relative path would be looked up from there.
const char* const kProgram = VX3FLASH_CLI_PATH;
const char* const kUsageLine = "Usage: vx3flash-cli [OPTION]... FILE";

// A pseudo-terminal that nothing answers on: a port that opens but never shows an instrument.
class SilentPty {
 public:
  SilentPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // ptsname returns a static buffer that the next call overwrites; copying it into slave_ lets
    // two objects exist side by side. After a failure the path stays empty, which some tests check
    // before using it.
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
  }
  ~SilentPty() {
    // The slave's name is valid as long as the master is open, so the object must outlive the
    // program run that uses it.
    if (master_ >= 0) close(master_);
  }
  const std::string& Path() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};

class Program : public ::testing::Test {
 protected:
  // The child that runs as nobody opens fw.BIN relative to this directory, which needs search
  // permission for other users.
  void SetUp() override { chmod(dir_.Path().c_str(), 0755); }

  // Runs the program to its end in the scratch directory.
  int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
          int timeoutMs = 60000) {
    ChildOptions options;
    options.env = TestEnvironment(env);
    options.workDir = dir_.Path();
    // The finished child is kept so that the test can look at its output after Run returns. The
    // next Run replaces it, so results must be checked before that.
    child_.reset(new ChildProcess(kProgram, args, options));
    EXPECT_TRUE(child_->Started());
    return child_->Wait(timeoutMs);
  }
  std::string Firmware(size_t bytes, const std::string& name = "fw.BIN") {
    // The contents stay in file_ for a later comparison with what the instrument received.
    file_ = PatternBytes(bytes);
    dir_.Write(name, file_);
    return name;
  }

  ScratchDir dir_;
  std::vector<uint8_t> file_;
  std::unique_ptr<ChildProcess> child_;
};

TEST_F(Program, UsageErrors) {
  // fw.BIN exists, so the cases that name it fail because of their options and not because of a
  // missing file.
  Firmware(10);
  dir_.Write("fw.txt", {1});
  mkdir((dir_.Path() + "/dir.BIN").c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case cases[] = {
      {{}, "vx3flash-cli: missing update file"},
      {{"-x", "fw.BIN"}, "vx3flash-cli: unknown option '-x'"},
      {{"--frobnicate", "fw.BIN"}, "vx3flash-cli: unknown option '--frobnicate'"},
      {{"-b", "9600", "fw.BIN"},
       "vx3flash-cli: unacceptable baud rate '9600' (19200, 38400, 57600, 115200, 230400, "
       "460800, 921600)"},
      {{"-d", "9", "fw.BIN"}, "vx3flash-cli: unacceptable debug level '9' (0 to 6)"},
      {{"-P"}, "vx3flash-cli: option '-P' needs a value"},
      {{"--no-search", "fw.BIN"}, "vx3flash-cli: --no-search needs the port named with -P"},
      {{"fw.BIN", "more.BIN"}, "vx3flash-cli: more than one update file: 'more.BIN'"},
      {{"absent.BIN"}, "vx3flash-cli: update file 'absent.BIN' not found"},
      {{"fw.txt"}, "vx3flash-cli: update file 'fw.txt' does not end in .BIN"},
      {{"dir.BIN"}, "vx3flash-cli: update file 'dir.BIN' is not a file"},
      {{"-l", "-s"}, "vx3flash-cli: --list and --scan exclude each other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 64) << c.firstLine;
    const std::vector<std::string> err = child_->ErrLines();
    // Exactly two lines are expected, the reason and the usage line, with nothing on standard
    // output that a script could take for a result.
    ASSERT_EQ(err.size(), 2u) << child_->Err();
    EXPECT_EQ(err[0], c.firstLine);
    EXPECT_EQ(err[1], kUsageLine);
    EXPECT_EQ(child_->Out(), "");
  }
}

TEST_F(Program, HelpAndVersion) {
  EXPECT_EQ(Run({"--help"}), 0);
  ASSERT_FALSE(child_->OutLines().empty());
  EXPECT_EQ(child_->OutLines()[0], kUsageLine);
  EXPECT_NE(child_->Out().find("  64  usage error"), std::string::npos);
  EXPECT_EQ(Run({"-V"}), 0);
  EXPECT_EQ(child_->Out(), "vx3flash 0.644\n");
}

TEST_F(Program, ListPrintsThePortsThatOpen) {
  SilentPty a, b;
  ASSERT_FALSE(a.Path().empty());
  // The port that does not open stands between good ones: it must be left out without ending the
  // list, and the order of the others must hold.
  const std::string ports = "sim," + a.Path() + ",/nonexistent/tty0," + b.Path();
  EXPECT_EQ(Run({"--list"}, {"VX3FLASH_PORTS=" + ports}), 0) << child_->Err();
  EXPECT_EQ(child_->OutLines(), (std::vector<std::string>{"sim", a.Path(), b.Path()}));

  // An empty list is still a success with status 0.
  EXPECT_EQ(Run({"-l"}, {"VX3FLASH_PORTS=/nonexistent/tty0"}), 0);
  EXPECT_EQ(child_->Out(), "");
}

TEST_F(Program, ScanFindsTheSimulatedInstrument) {
  SilentPty pty;
  const auto start = std::chrono::steady_clock::now();
  // The instrument comes last, so the search has to get past a port that does not open and one
  // that opens but stays silent.
  EXPECT_EQ(Run({"--scan"}, {"VX3FLASH_PORTS=/nonexistent/tty0," + pty.Path() + ",sim"}), 0)
      << child_->Err();
  EXPECT_EQ(child_->Out(), "sim\n");
  // The pty's probe ends at once (no modem lines); the instrument answers about a second in.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(Program, ScanWithoutAnInstrument) {
  SilentPty pty;
  EXPECT_EQ(Run({"-s"}, {"VX3FLASH_PORTS=/nonexistent/tty0," + pty.Path()}), 20);
  EXPECT_EQ(child_->Out(), "");
  EXPECT_NE(child_->Err().find("autoscan fails\n"), std::string::npos) << child_->Err();

  // A named port that does not open: the system's reason follows.
  EXPECT_EQ(Run({"-s", "-P", "/nonexistent/tty0"}), 20);
  const std::vector<std::string> err = child_->ErrLines();
  ASSERT_GE(err.size(), 2u) << child_->Err();
  // Counted from the end, because other lines may come before these two; the size check above
  // keeps the index in range.
  EXPECT_EQ(err[err.size() - 2], "autoscan fails");
  EXPECT_EQ(err.back(), "/nonexistent/tty0: No such file or directory");
}

TEST_F(Program, UpdateWithoutInstrumentEndsQuickly) {
  Firmware(300);
  const auto start = std::chrono::steady_clock::now();
  // /dev/null can be opened but is no terminal, so the search has to give up on it without waiting
  // for an instrument.
  EXPECT_EQ(Run({"fw.BIN"}, {"VX3FLASH_PORTS=/dev/null"}), 20);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(child_->ErrLines().at(0), "autoscan fails");
}

TEST_F(Program, NamedPortThatDoesNotOpen) {
  Firmware(300);
  // Without the search a port that cannot be opened ends with 3; the same port under --scan ends
  // with 20.
  EXPECT_EQ(Run({"--no-search", "-P", "/nonexistent/tty0", "fw.BIN"}), 3);
  const std::vector<std::string> err = child_->ErrLines();
  ASSERT_EQ(err.size(), 2u) << child_->Err();
  EXPECT_EQ(err[0],
            "Couldn't open a serial port! Please check, if there are some running applications, "
            "using the serial ports on your system.");
  EXPECT_EQ(err[1], "/nonexistent/tty0: No such file or directory");
}

// The lines a whole update prints when its output is not a terminal.
std::vector<std::string> UpdateLines(const std::string& portLine) {
  // Gives 18 lines: four before the data, ten percentages from 10% to 100%, and four after it. The
  // total time and the outcome are not included, so callers take those off the end first.
  std::vector<std::string> lines = {"Set transfer rate", portLine, "Erase flash memory",
                                    "transfer data"};
  for (int p = 10; p <= 100; p += 10) lines.push_back(std::to_string(p) + "%");
  for (const char* s : {"write checksum", "test checksum", "start vx3", "all data transfered"})
    lines.push_back(s);
  return lines;
}

// Takes the total time off the end of lines and checks its form: "00:00:0N total".
void ExpectTotalTimeLast(std::vector<std::string>* lines) {
  ASSERT_FALSE(lines->empty());
  const std::string total = lines->back();
  lines->pop_back();
  // The form has 14 characters, eight for the time and six for " total". The seconds are not
  // compared because they vary, but the fixed "00:00:" requires a run of less than a minute.
  EXPECT_EQ(total.size(), 14u) << total;
  EXPECT_EQ(total.substr(0, 6), "00:00:") << total;
  EXPECT_EQ(total.substr(8), " total") << total;
}

TEST_F(Program, WholeUpdateOnTheSimulatedInstrument) {
  // 7730 bytes make 60 full blocks and a last one of 50 bytes, so the padding of a partial block
  // is tested as well.
  Firmware(60 * 128 + 50);
  // This instrument lives inside the child process, out of the test's reach. The image file named
  // through the environment is how the test sees what it received.
  const std::string image = dir_.Path() + "/image";
  EXPECT_EQ(Run({"--no-search", "-P", "sim", "fw.BIN"}, {"VX3FLASH_SIM_IMAGE=" + image}), 0)
      << child_->Err();
  std::vector<std::string> lines = child_->OutLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Update process successful! program exit!");
  // The outcome is the very last line and the total time stands before it, so they have to come
  // off in this order.
  lines.pop_back();
  ExpectTotalTimeLast(&lines);
  EXPECT_EQ(lines, UpdateLines("sim 115200 1N8"));
  EXPECT_EQ(child_->Err(), "");

  std::ifstream in(image, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> received((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<uint8_t> padded = file_;
  // 61 blocks are 7808 bytes, so 78 bytes of 0xFF must follow the file's own 7730.
  padded.resize(61 * 128, 0xFF);
  EXPECT_EQ(received, padded);
}

TEST_F(Program, SearchThenUpdate) {
  Firmware(20 * 128);
  EXPECT_EQ(Run({"-b", "57600", "fw.BIN"}, {"VX3FLASH_PORTS=sim"}), 0) << child_->Err();
  std::vector<std::string> lines = child_->OutLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "autoscan connection: SWITCH ON the power meter now");
  EXPECT_EQ(lines[1], "autoscan connection OK: sim 9600 8N1");
  EXPECT_EQ(lines.back(), "Update process successful! program exit!");
  // With the two search lines gone the rest must equal an update on a named port; the 57600 from
  // -b appears in its port line.
  lines.erase(lines.begin(), lines.begin() + 2);
  lines.pop_back();
  ExpectTotalTimeLast(&lines);
  EXPECT_EQ(lines, UpdateLines("sim 57600 1N8"));
}

TEST_F(Program, GermanAndQuiet) {
  Firmware(5 * 128);
  // This LANG takes the place of the LANG=C in the test environment. With -q the outcome is the
  // one line left on standard output.
  EXPECT_EQ(Run({"-q", "--no-search", "-P", "sim", "fw.BIN"}, {"LANG=de_DE.UTF-8"}), 0);
  EXPECT_EQ(child_->Out(), "Update Übertragung erfolgreich! Programm beendet!\n");
  EXPECT_EQ(child_->Err(), "");
}

// On a terminal the progress is one line, redrawn with carriage returns.
TEST_F(Program, TerminalShowsOneRedrawnLine) {
  Firmware(40 * 128);
  ChildOptions options;
  options.env = TestEnvironment();
  options.workDir = dir_.Path();
  options.outputIsTerminal = true;
  // Run always uses a pipe for standard output, so this test starts its own child with the
  // terminal option.
  ChildProcess child(kProgram, {"--no-search", "-P", "sim", "fw.BIN"}, options);
  EXPECT_EQ(child.Wait(60000), 0) << child.Err();
  const std::string out = child.Out();
  // The terminal turns each line end into "\r\n": the redraws are the bare "\r"s.
  std::vector<std::string> draws;
  size_t from = 0;
  // Visits each "\r" and skips those followed by "\n". In "\rabc\r\n" the first counts as a redraw
  // and the second is a line end.
  for (size_t at; (at = out.find('\r', from)) != std::string::npos; from = at + 1)
    if (out.compare(at, 2, "\r\n") != 0) draws.push_back(out.substr(at + 1, 20));
  EXPECT_GE(draws.size(), 5u) << out;
  EXPECT_NE(out.find("\rsim 115200 1N8  [################] 100%  "), std::string::npos) << out;
  EXPECT_EQ(out.find("\n10%"), std::string::npos) << "no plain percentage lines";
  EXPECT_NE(out.find(" total  all data transfered"), std::string::npos) << out;
  const std::string last = "Update process successful! program exit!\r\n";
  // Guards the subtraction below, which would wrap around to a huge position if the output were
  // shorter than the expected ending.
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

// An instrument on a pseudo-terminal's master side, paced at the line's speed, so the test
// sees every frame the program sent.
class OnPty : public Program {
 protected:
  // Must come before Launch, which needs the slave path. The test and the pty share the
  // instrument, so the frames can be inspected while the program runs. A failed assertion here
  // leaves Start but not the calling test.
  void Start(sim::Config config) {
    instrument_ = std::make_shared<sim::Instrument>(config);
    pty_.reset(new sim::PtyInstrument(instrument_));
    ASSERT_EQ(pty_->Start(), 0);
  }
  // Unlike Run, returns while the program is still running, so that the test can send signals or
  // close its output. The destructor kills the child if a failed assertion leaves the test early.
  std::unique_ptr<ChildProcess> Launch(const std::vector<std::string>& args) {
    ChildOptions options;
    options.env = TestEnvironment();
    options.workDir = dir_.Path();
    return std::unique_ptr<ChildProcess>(new ChildProcess(kProgram, args, options));
  }
  int Frames(sim::Command command) const {
    int n = 0;
    for (const sim::Frame& f : instrument_->FramesReceived())
      if (f.bytes.size() > 1 && f.bytes[1] == static_cast<uint8_t>(command)) ++n;
    return n;
  }

  std::shared_ptr<sim::Instrument> instrument_;
  std::unique_ptr<sim::PtyInstrument> pty_;
};

TEST_F(OnPty, WholeUpdate) {
  sim::Config config;
  config.paced = true;
  Start(config);
  Firmware(1000);
  std::unique_ptr<ChildProcess> child = Launch({"--no-search", "-P", pty_->SlavePath(), "fw.BIN"});
  EXPECT_EQ(child->Wait(60000), 0) << child->Err();
  EXPECT_EQ(child->OutLines().back(), "Update process successful! program exit!");
  // 1000 bytes are seven blocks of 128, which hold 896, and an eighth with the remaining 104.
  EXPECT_EQ(Frames(sim::Command::Block), 8);
  EXPECT_TRUE(instrument_->Started());
}

TEST_F(OnPty, RefusedBlockEndsWithEightAndNothingMoreIsSent) {
  sim::Config config;
  config.paced = true;
  sim::ReplyRule refuse;
  refuse.command = sim::Command::Block;
  // Block indexes count from 0, so blocks 0 to 2 are accepted and the fourth is refused. Four
  // block frames are therefore expected below, out of the ten the file would need.
  refuse.blockIndex = 3;
  refuse.reply = {0x03, 0x14, 0x17};
  config.rules.push_back(refuse);
  Start(config);
  Firmware(10 * 128);
  std::unique_ptr<ChildProcess> child = Launch({"--no-search", "-P", pty_->SlavePath(), "fw.BIN"});
  EXPECT_EQ(child->Wait(60000), 8);
  std::vector<std::string> out = child->OutLines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "data transfer interrupted");
  EXPECT_EQ(child->ErrLines(),
            std::vector<std::string>{"Update process not successful! program exit!"});
  const std::vector<sim::Frame> frames = instrument_->FramesReceived();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Frames(sim::Command::Block), 4);
  // The refused block is the last frame, so there was no attempt to write a checksum or start the
  // firmware.
  EXPECT_EQ(frames.back().bytes[1], static_cast<uint8_t>(sim::Command::Block));
}

TEST_F(OnPty, RateTheInstrumentRefuses) {
  Start(sim::Config());  // switches to 115200 at most
  Firmware(300);
  // 230400 is a rate the command line accepts, so the refusal has to come from the instrument,
  // giving status 6 and not the usage error 64.
  std::unique_ptr<ChildProcess> child =
      Launch({"-b", "230400", "--no-search", "-P", pty_->SlavePath(), "fw.BIN"});
  EXPECT_EQ(child->Wait(30000), 6);
  EXPECT_EQ(child->OutLines(),
            (std::vector<std::string>{"Set transfer rate", "cannot switch baudrate"}));
  EXPECT_EQ(child->ErrLines(),
            std::vector<std::string>{
                "Couldn't switch the baudrate! Using a standard serial cable not longer as 2m or "
                "change the maximum baudrate in the settings dialog!"});
  // A single frame arrived in all, so the program gave up before any erase or block followed the
  // refused request.
  EXPECT_EQ(instrument_->FramesReceived().size(), 1u);
}

// A stop during the erase waits for the erase to end, then sends no block.
TEST_F(OnPty, StopSignalDuringTheErase) {
  sim::Config config;
  // Long enough for the signal, sent as soon as the erase line is read, to arrive while the erase
  // is still running.
  config.eraseTimeMs = 1500;
  Start(config);
  Firmware(50 * 128);
  std::unique_ptr<ChildProcess> child = Launch({"--no-search", "-P", pty_->SlavePath(), "fw.BIN"});
  ASSERT_TRUE(child->WaitForLine("Erase flash memory", 30000)) << child->Err();
  child->Signal(SIGINT);
  EXPECT_EQ(child->Wait(30000), 8) << child->Err();
  const std::vector<std::string> out = child->OutLines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], "transfer data");
  EXPECT_EQ(out.back(), "data transfer interrupted");
  EXPECT_NE(child->Err().find("no valid firmware"), std::string::npos) << child->Err();
  // The erase was sent once and not repeated after the signal. The flash is already being erased
  // at that point, hence the warning about missing firmware.
  EXPECT_EQ(Frames(sim::Command::Erase), 1);
  EXPECT_EQ(Frames(sim::Command::Block), 0);
}

// A reader of the output that goes away (| head) does not end the update half-way.
TEST_F(OnPty, ClosedOutputDoesNotCutTheUpdate) {
  sim::Config config;
  config.paced = true;
  Start(config);
  Firmware(100 * 128);
  std::unique_ptr<ChildProcess> child = Launch({"--no-search", "-P", pty_->SlavePath(), "fw.BIN"});
  ASSERT_TRUE(child->WaitForLine("transfer data", 30000)) << child->Err();
  // Writing to a pipe without a reader raises SIGPIPE, which by default kills the writer; Wait
  // would then return -1 and not 0. The ten percentage lines are still to come, so the program
  // does run into it.
  child->CloseOut();
  EXPECT_EQ(child->Wait(60000), 0) << child->Err();
  // 100 * 128 bytes make exactly 100 blocks, so the whole file arrived although nobody read the
  // progress.
  EXPECT_EQ(Frames(sim::Command::Block), 100);
  EXPECT_TRUE(instrument_->Started());
}

// Ctrl-C and SIGTERM during the blocks stop the transfer as the window's exit button does; a
// second Ctrl-C right after does not cut a frame. The instrument holds back its reply to one
// block (well inside the reply time limit), so the signal comes while that block is in flight.
TEST_F(OnPty, StopSignalDuringTheBlocks) {
  // Counted from 0, so the held block is the 31st of the 200 in the file, and plenty would follow
  // if the stop were ignored.
  const int kHeld = 30;
  for (int stopSignal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(stopSignal);
    sim::Config config;
    config.paced = true;
    sim::ReplyRule late;
    late.command = sim::Command::Block;
    late.blockIndex = kHeld;
    late.delayMs = 600;
    config.rules.push_back(late);
    // Makes a new instrument for each signal, so the frame counts start again from zero.
    Start(config);
    Firmware(200 * 128);
    std::unique_ptr<ChildProcess> child =
        Launch({"--no-search", "-P", pty_->SlavePath(), "fw.BIN"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Watches the instrument and not the program's output, whose ten-percent steps are too coarse
    // to pick out one block. The deadline ends the loop if the block never comes, and the
    // assertion below then fails.
    while (Frames(sim::Command::Block) <= kHeld && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Frames(sim::Command::Block), kHeld + 1) << child->Out() << child->Err();
    child->Signal(stopSignal);
    // Equal signals that are still pending merge into one, so the pause gives the first SIGINT
    // time to be handled. Both signals still fall within the 600 ms for which the reply is held
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    child->Signal(SIGINT);
    EXPECT_EQ(child->Wait(30000), 8) << child->Err();

    const std::vector<std::string> err = child->ErrLines();
    // Exactly three lines, so the second signal must not print the stopping message again.
    ASSERT_EQ(err.size(), 3u) << child->Err();
    EXPECT_EQ(err[0], "stopping the transfer ...");
    EXPECT_EQ(err[1], "Update process not successful! program exit!");
    EXPECT_EQ(err[2],
              "WARNING: the transfer was stopped; the power meter has no valid firmware until "
              "it is updated again!");
    EXPECT_EQ(child->OutLines().back(), "data transfer interrupted");

    // The block in flight was finished whole; nothing came after it.
    EXPECT_EQ(Frames(sim::Command::Block), kHeld + 1);
    const std::vector<sim::Frame> frames = instrument_->FramesReceived();
    // 133 bytes are the 128 of data and five more around them; a frame cut off by the signal would
    // be shorter.
    EXPECT_EQ(frames.back().bytes.size(), 133u);
    EXPECT_EQ(frames.back().bytes[1], static_cast<uint8_t>(sim::Command::Block));
    EXPECT_EQ(Frames(sim::Command::WriteChecksum), 0);
    EXPECT_EQ(Frames(sim::Command::Start), 0);
    // Takes down this round's pseudo-terminal before the next Start sets up another.
    pty_.reset();
  }
}

// A port the user may not open: the system's reason and the group that owns the device.
TEST_F(OnPty, PermissionDeniedNamesTheDevicesGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the port to another group";
  SilentPty pty;
  ASSERT_FALSE(pty.Path().empty());
  const struct group* dialout = getgrnam("dialout");
  const gid_t gid = dialout ? dialout->gr_gid : 20;
  ASSERT_EQ(chown(pty.Path().c_str(), 0, gid), 0);
  // Mode 0660 leaves other users without access. The child becomes nobody and gives up its extra
  // groups, so it is neither the owner nor, through those, a member of the device's group.
  ASSERT_EQ(chmod(pty.Path().c_str(), 0660), 0);
  const struct group* owner = getgrgid(gid);
  // The name falls back to the number where the system has no entry for the group.
  const std::string group = owner ? owner->gr_name : std::to_string(gid);
  Firmware(300);
  const std::string hint = "Only members of the group '" + group + "' may open " + pty.Path() +
                           ": add your user to it (sudo usermod -aG " + group +
                           " $USER) and log in again.";

  ChildOptions options;
  options.env = TestEnvironment();
  options.workDir = dir_.Path();
  options.dropToNobody = true;
  {
    ChildProcess child(kProgram, {"--no-search", "-P", pty.Path(), "fw.BIN"}, options);
    EXPECT_EQ(child.Wait(30000), 3) << child.Err();
    const std::vector<std::string> err = child.ErrLines();
    ASSERT_EQ(err.size(), 3u) << child.Err();
    // The first 28 characters reach up to the exclamation mark; the full sentence is checked in
    // NamedPortThatDoesNotOpen.
    EXPECT_EQ(err[0].substr(0, 28), "Couldn't open a serial port!");
    EXPECT_EQ(err[1], pty.Path() + ": Permission denied");
    EXPECT_EQ(err[2], hint);
  }
  {  // searching on it says the same after the search failed
    ChildProcess child(kProgram, {"-P", pty.Path(), "fw.BIN"}, options);
    // The status is that of a failed search, 20, where the named port without a search gave 3; the
    // reason and the hint are the same.
    EXPECT_EQ(child.Wait(30000), 20) << child.Err();
    const std::vector<std::string> err = child.ErrLines();
    ASSERT_EQ(err.size(), 3u) << child.Err();
    EXPECT_EQ(err[0], "autoscan fails");
    EXPECT_EQ(err[1], pty.Path() + ": Permission denied");
    EXPECT_EQ(err[2], hint);
  }
}

}  // namespace

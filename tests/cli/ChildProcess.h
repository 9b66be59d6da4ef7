// Runs the console program as a child process with a controlled environment, and reads what it
// prints while it runs, so that a test can act (send a signal) at a given line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildOptions {
  std::vector<std::string> env;   // the child's whole environment, "NAME=value"
  std::string workDir;            // empty: the test's own
  bool dropToNobody = false;      // the child gives up root for the user and group nobody
  bool outputIsTerminal = false;  // standard output on a pseudo-terminal instead of a pipe
};

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const ChildOptions& options);
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads until standard output holds a line equal to line; false when timeoutMs passed first
  // or the child closed its output.
  bool WaitForLine(const std::string& line, int timeoutMs);
  void Signal(int signal);
  // Stops reading the child's standard output, as a reader that went away.
  void CloseOut();
  // Reads everything until the child ended; its exit status, -1 when it was killed by a
  // signal, -2 when it did not end within timeoutMs (it is killed then).
  int Wait(int timeoutMs);

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrLines() const;

 private:
  // Reads what is there, waiting at most ms; false when both pipes are closed.
  bool Pump(int ms);

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  std::string out_, err_;
  int status_ = 0;
  bool reaped_ = false;
};

// A clean environment: PATH, LANG=C, HOME=/tmp; the given entries added or put in their place.
std::vector<std::string> TestEnvironment(const std::vector<std::string>& extra = {});

// Splits text into lines (without their line ends).
std::vector<std::string> SplitLines(const std::string& text);

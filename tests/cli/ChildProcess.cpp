/*
 * Starts a program by fork and execve with its standard output and error redirected to descriptors
 * that the parent polls. Pump is the one place that reads them: it appends what arrives to out_
 * and err_ and sets a descriptor to -1 at its end. WaitForLine and Wait both drive Pump, so text
 * read while waiting for a line is still there after Wait. reaped_ records that the exit status
 * was collected, after which pid_ must not be signalled or waited for again.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Cut to whole milliseconds and never negative: 0.4 ms left gives 0, which the callers take as
// timed out.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The pointers lead into words, which must outlive the result and stay unchanged. execve needs the
// null pointer at the end.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(&w[0]);
  p.push_back(nullptr);
  return p;
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> TestEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C", "HOME=/tmp"};
  for (const std::string& entry : extra) {
    // The '=' stays in the compared prefix, so "LANG=de_DE.UTF-8" replaces "LANG=C" but would
    // leave a "LANGUAGE=" entry alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (auto it = env.begin(); it != env.end();)
      it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
    env.push_back(entry);
  }
  return env;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  // The argument and environment arrays are built before the fork, because allocating memory in
  // the child could deadlock on a lock another thread held. A return before the fork leaves pid_
  // at -1, so Started() is false.
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = options.env;
  std::vector<char*> argvp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  const char* workDir = options.workDir.empty() ? nullptr : options.workDir.c_str();

  int out[2], err[2];
  if (options.outputIsTerminal) {
    // The child writes to the slave side; the master reads what a terminal would show.
    out[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out[0] < 0 || grantpt(out[0]) != 0 || unlockpt(out[0]) != 0) return;
    out[1] = open(ptsname(out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out[1] < 0) return;
  } else if (pipe2(out, O_CLOEXEC) != 0) {
    return;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here to exec: the test process has threads.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // The signal mask and ignored signals survive exec, so both are reset here; otherwise a SIGINT
    // sent through Signal might never reach the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGINT, &byDefault, nullptr);
    sigaction(SIGTERM, &byDefault, nullptr);
    if (workDir && chdir(workDir) != 0) _exit(126);
    if (options.dropToNobody) {
      // The groups go before the user: after setuid the process no longer has the right to change
      // them.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or reading would never reach the end of the
  // output.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool ChildProcess::Pump(int ms) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  // A timeout or an interrupted poll is not the end of the output, hence true. poll skips a
  // negative descriptor, so one closed stream does not disturb the other.
  if (poll(fds, 2, ms) <= 0) return true;
  int* fd[2] = {&outFd_, &errFd_};
  std::string* text[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*fd[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    // A pty master reports EIO once the slave's last holder is gone: the end, as for a pipe.
    const ssize_t n = read(*fd[i], buffer, sizeof buffer);
    if (n > 0) {
      text[i]->append(buffer, static_cast<size_t>(n));
    } else {
      close(*fd[i]);
      *fd[i] = -1;
    }
  }
  return true;
}

bool ChildProcess::WaitForLine(const std::string& line, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (const std::string& l : OutLines())
      if (l == line) return true;
    if (outFd_ < 0) return false;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    Pump(left < 50 ? left : 50);
  }
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

void ChildProcess::CloseOut() {
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
}

int ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return -2;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reaped_) {
    // Reading goes on while waiting, since a child blocked on a full pipe would never exit.
    Pump(20);
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
      break;
    }
    if (MillisecondsLeft(deadline) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      reaped_ = true;
      return -2;
    }
  }
  // The child may have exited with output still in the pipes, so they are drained to their end.
  while (Pump(100) && (outFd_ >= 0 || errFd_ >= 0)) {
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::vector<std::string> ChildProcess::OutLines() const {
  return SplitLines(out_);
}
std::vector<std::string> ChildProcess::ErrLines() const {
  return SplitLines(err_);
}

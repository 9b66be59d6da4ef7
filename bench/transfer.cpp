// A 1 MiB update through a pseudo-terminal to the simulated instrument, twice: with the
// instrument pacing its line at 115200 baud (how close the block loop comes to the wire's own
// limit), and with an instrument that answers at once (the host's own time per block).
// Prints as its last two lines:
//   paced ratio=R
//   instant turnaround_us mean=M p99=P cpu_share=C
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Language.h"
#include "serial/SerialPort.h"
#include "sim/Instrument.h"
#include "transfer/Frame.h"
#include "transfer/StatusSink.h"
#include "transfer/Timing.h"
#include "transfer/TransferResult.h"
#include "transfer/UpdateThread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFileBytes = 1 << 20;
// 1048576 / 128 = 8192 blocks, with no partial block at the end.
constexpr int kBlocks = kFileBytes / 128;
constexpr int kRate = 115200;
// 133 bytes out and 3 back, 10 bit times each.
constexpr double kWireMsPerBlock = 136.0 * 10.0 * 1000.0 / kRate;

// Counts only the thread that calls it, so it must be called on the thread to be measured;
// LoggingBackend does so from inside WriteSome.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// User and system time of all threads, so the simulated instrument's share is included.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// When each block frame began to go out, when the first byte of its reply came in, and the
// worker's CPU time at the first and the last block.
struct BlockLog {
  std::vector<Clock::time_point> starts;
  // Paired with starts by index in RunOnce, which holds as long as each block frame gets one
  // reply.
  std::vector<Clock::time_point> replies;
  double workerCpuFirst = 0;
  double workerCpuLast = 0;
};

// The real POSIX backend on the pty's slave, noting the start of every block frame.
class LoggingBackend : public SerialBackend {
 public:
  // The log is borrowed and must outlive the backend.
  LoggingBackend(std::string device, BlockLog* log)
      : inner_(CreateSerialBackend(device, &device_)), log_(log) {}

  // The name passed in is the registered virtual one, so it is ignored and device_ is opened
  // instead. Without an inner backend the open fails with -1.
  int Open(const std::string&, const LineSettings& settings, int* error) override {
    return inner_ ? inner_->Open(device_, settings, error) : -1;
  }
  void Close() override { inner_->Close(); }
  int SetBaudRate(int baud, int* error) override { return inner_->SetBaudRate(baud, error); }
  int Read(char* buf, size_t n, int* error) override {
    const int got = inner_->Read(buf, n, error);
    // Only the first bytes after a complete block frame are noted; the rest of the same reply
    // finds replyPending_ cleared.
    if (got > 0 && replyPending_) {
      log_->replies.push_back(Clock::now());
      replyPending_ = false;
    }
    return got;
  }
  // Follows the frame boundaries in the outgoing bytes. A frame's first byte is taken as its total
  // length, so 0x85 means 133 bytes. A buffer counts as the start of a block only when no frame is
  // open and it begins with 0x85 0x17. The time is taken before the inner write, so the write
  // itself is part of the measured turnaround.
  int WriteSome(const char* buf, size_t n, int* error) override {
    if (leftInFrame_ == 0 && n >= 2 && static_cast<uint8_t>(buf[0]) == 0x85 && buf[1] == 0x17) {
      const double cpu = ThreadCpuSeconds();
      // The first value is kept and the last one is overwritten at each block, so their difference
      // spans the block loop.
      if (log_->starts.empty()) log_->workerCpuFirst = cpu;
      log_->workerCpuLast = cpu;
      log_->starts.push_back(Clock::now());
      inBlock_ = true;
    }
    const int written = inner_->WriteSome(buf, n, error);
    // Only bytes the inner backend accepted are counted; a negative result skips the loop. If 100
    // of 133 bytes go out, 33 remain, and the next call is recognised as the middle of the frame.
    for (int i = 0; i < written; ++i) {
      if (leftInFrame_ == 0) leftInFrame_ = static_cast<uint8_t>(buf[i]);
      // The length byte counts itself, so 133 drops to 132 at once. The test keeps a length of 0
      // from going negative.
      if (leftInFrame_ > 0) --leftInFrame_;
    }
    // A reply is expected only once the block's last byte has been accepted, so input that arrives
    // earlier is not taken for it.
    if (leftInFrame_ == 0 && inBlock_) {
      replyPending_ = true;
      inBlock_ = false;
    }
    return written;
  }
  void WaitReadable(int ms) override { inner_->WaitReadable(ms); }
  void WaitWritable(int ms) override { inner_->WaitWritable(ms); }
  int SetLineState(int mask, int* error) override { return inner_->SetLineState(mask, error); }
  int ClrLineState(int mask, int* error) override { return inner_->ClrLineState(mask, error); }
  int GetLineState(int* error) override { return inner_->GetLineState(error); }

 private:
  // Must stay declared before inner_: the constructor passes its address to CreateSerialBackend
  // while inner_ is being initialised, and members are initialised in the order of declaration.
  std::string device_;
  std::unique_ptr<SerialBackend> inner_;
  BlockLog* log_;
  int leftInFrame_ = 0;
  bool inBlock_ = false;
  bool replyPending_ = false;
};

// Notes when the block loop begins and ends.
class Marks : public StatusSink {
 public:
  // The comparison is exact and knows only the English texts, so languageIndex must be 1. The lock
  // is needed because the worker posts while another thread may read.
  void PostStatusText(std::string text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text == "3transfer data") blocksBegin_ = Clock::now();
    if (text == "3write checksum") blocksEnd_ = Clock::now();
    last_ = text;
  }
  // Gives a duration only when both texts have arrived, so it has no meaning for a run that
  // stopped before the checksum.
  double BlockSeconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::duration<double>(blocksEnd_ - blocksBegin_).count();
  }
  std::string Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

 private:
  mutable std::mutex mutex_;
  Clock::time_point blocksBegin_, blocksEnd_;
  std::string last_;
};

struct Spread {
  double mean = 0;
  double p99 = 0;
};

// Works on its own copy, so sorting does not disturb the caller's vector. An empty input gives
// zeros instead of a division by zero.
Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  double sum = 0;
  for (double v : values) sum += v;
  spread.mean = sum / static_cast<double>(values.size());
  std::sort(values.begin(), values.end());
  // For 8191 turnarounds the index is 8191 * 99 / 100 = 8109.
  spread.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
  return spread;
}

double Us(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

struct Figures {
  bool ok = false;
  double blockSeconds = 0;
  Spread turnaround;       // block frame to block frame
  Spread line;             // block frame to the first byte of its reply
  Spread host;             // the reply's first byte to the next block frame
  double cpuShare = 0;     // the whole process (host and instrument model) over wall time
  double workerShare = 0;  // the transfer thread alone, during the blocks
};

// Performs one complete update and gathers its figures. The port must be registered before the
// worker starts and is removed only after the worker is gone. On a start failure the result keeps
// ok = false and zeros.
Figures RunOnce(const std::string& file, bool paced) {
  Figures figures;
  sim::Config config;
  config.paced = paced;
  auto instrument = std::make_shared<sim::Instrument>(config);
  sim::PtyInstrument pty(instrument);
  if (pty.Start() != 0) {
    std::fprintf(stderr, "cannot start the instrument on a pseudo-terminal\n");
    return figures;
  }
  BlockLog log;
  // Reserving ahead keeps the vectors from reallocating inside the measured loop; the extra place
  // leaves room for one more frame than expected.
  log.starts.reserve(kBlocks + 1);
  log.replies.reserve(kBlocks + 1);
  const std::string port = "bench-pty";
  const std::string slave = pty.SlavePath();
  // The log is captured by reference, so it must live longer than the backend this factory makes;
  // the path is captured by value.
  RegisterVirtualPort(port,
                      [slave, &log] { return std::make_unique<LoggingBackend>(slave, &log); });

  Marks marks;
  const double cpuBefore = ProcessCpuSeconds();
  const Clock::time_point wallBefore = Clock::now();
  {
    // The inner block destroys the worker before the port is unregistered and the log is read, so
    // nothing is appended to the log during the evaluation.
    UpdateThread worker(&marks, file, port, kRate);
    worker.Start();
    while (!worker.IsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    figures.ok = worker.GetResult() == Ok;
    if (!figures.ok) {
      std::fprintf(stderr, "%s run failed: result %d, last text \"%s\"\n",
                   paced ? "paced" : "instant", worker.GetResult(), marks.Last().c_str());
    }
  }
  // Includes connection, pauses and up to about 20 ms of polling after the worker's end. It
  // therefore serves only for cpuShare, while the block time comes from the marks.
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  figures.cpuShare = (ProcessCpuSeconds() - cpuBefore) / wall;
  UnregisterVirtualPort(port);

  figures.blockSeconds = marks.BlockSeconds();
  std::vector<double> turns, line, host;
  // One value fewer than there are blocks: 8192 starts give 8191 turnarounds.
  for (size_t i = 1; i < log.starts.size(); ++i)
    turns.push_back(Us(log.starts[i - 1], log.starts[i]));
  // Splits each turnaround in two at the reply's first byte. The last reply has no following
  // block, so host holds one value fewer than line.
  for (size_t i = 0; i < log.replies.size() && i < log.starts.size(); ++i) {
    line.push_back(Us(log.starts[i], log.replies[i]));
    if (i + 1 < log.starts.size()) host.push_back(Us(log.replies[i], log.starts[i + 1]));
  }
  figures.turnaround = SpreadOf(turns);
  figures.line = SpreadOf(line);
  figures.host = SpreadOf(host);
  // Two starts are needed to span an interval. CPU time and wall time are both taken from the
  // first block's start to the last one's, so the last block's own exchange is outside both.
  if (log.starts.size() > 1) {
    const double loopWall =
        std::chrono::duration<double>(log.starts.back() - log.starts.front()).count();
    if (loopWall > 0) figures.workerShare = (log.workerCpuLast - log.workerCpuFirst) / loopWall;
  }
  // A different count points to repeated or absent blocks. It is only reported and leaves
  // figures.ok as it is.
  if (log.starts.size() != static_cast<size_t>(kBlocks)) {
    std::fprintf(stderr, "saw %zu block frames, expected %d\n", log.starts.size(), kBlocks);
  }
  return figures;
}

// The floor under the instant figure: the same exchange, host side through our serial layer,
// with a bare echo on the master side that answers a block the moment it is complete.
Spread PtyFloor(int exchanges) {
  Spread spread;
  int master = -1, slave = -1;
  char name[256] = {0};
  // If no pseudo-terminal can be opened, the floor is reported as zeros and the other measurements
  // still run.
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return spread;
  // Raw mode keeps the terminal from echoing or translating the binary blocks.
  termios t;
  if (::tcgetattr(master, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
  }
  std::atomic<bool> stop{false};
  // Counts bytes without looking at their content, so the thread adds as little time as possible
  // to the exchange.
  std::thread echo([&] {
    int have = 0;
    char buf[512];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      // The timeout bounds the wait, so stop is noticed within about 10 ms when the line is quiet.
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t r = ::read(master, buf, sizeof buf);
      if (r <= 0) continue;
      have += static_cast<int>(r);
      // A read need not match a block: 100 bytes and then 40 make 140, which gives one reply and
      // leaves 7 for the next block.
      while (have >= 133) {
        have -= 133;
        const char reply[3] = {0x03, 0x05, 0x06};
        if (::write(master, reply, 3) != 3) return;
      }
    }
  });
  std::vector<double> times;
  {
    SerialPort port;
    if (port.Open(name) == 0) {
      port.SetBaudRate(kRate);
      // The remaining 130 bytes are zero. SendFrame reports 133 for this payload of 131, the same
      // size on the line as a real block.
      uint8_t payload[131] = {0x17};
      uint8_t reply[3];
      for (int i = 0; i < exchanges; ++i) {
        const Clock::time_point begin = Clock::now();
        // A short write or reply ends the series; the times gathered so far still count.
        if (SendFrame(port, payload, 131, 1000) != 133) break;
        if (ReadReply(port, reply, 3, 1000) != 3) break;
        times.push_back(Us(begin, Clock::now()));
      }
    }
  }
  // The thread must be joined before the descriptors are closed, or it could poll a closed one.
  stop = true;
  echo.join();
  ::close(slave);
  ::close(master);
  return SpreadOf(times);
}

}  // namespace

int main() {
  // Marks recognises the block loop by its English texts, so the language found at start-up is
  // overridden here.
  languageIndex = 1;
  ResetTiming();
  // The pauses only add fixed time outside the block loop.
  Timing().pauseMs.store(1);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vx3bench-" + std::to_string(::getpid()));
  // The process number in the name keeps two benches running at once from sharing a file.
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "fw.BIN").string();
  {
    // The stream lives in its own block so that the file is flushed and closed before the worker
    // opens it.
    std::ofstream out(file, std::ios::binary);
    // Adding i / 128 makes neighbouring blocks differ: blocks 0, 1 and 2 begin with 0, 129 and 2.
    // With i * 31 alone the content would repeat every two blocks.
    for (int i = 0; i < kFileBytes; ++i) out.put(static_cast<char>((i * 31 + i / 128) & 0xFF));
  }

  const Spread floor = PtyFloor(kBlocks);
  const Figures paced = RunOnce(file, true);
  const Figures instant = RunOnce(file, false);
  // The figures are already in memory, so the files can go before anything is printed.
  std::filesystem::remove_all(dir);

  // At the wire's limit this would be 1360 bits / 115200 baud = 11.806 ms, or about 96.7 s for
  // 8192 blocks. The ratio printed below is then 1.0, and anything above it is time lost between
  // blocks.
  const double pacedMsPerBlock = paced.blockSeconds * 1000.0 / kBlocks;
  for (const auto& [name, f] :
       {std::make_pair("paced", paced), std::make_pair("instant", instant)}) {
    std::printf(
        "%s blocks=%d block_ms=%.3f turnaround_us mean=%.1f p99=%.1f | "
        "frame_to_reply_us mean=%.1f p99=%.1f | reply_to_next_frame_us mean=%.1f p99=%.1f "
        "| cpu_share=%.4f worker_cpu_share=%.4f\n",
        name, kBlocks, f.blockSeconds * 1000.0 / kBlocks, f.turnaround.mean, f.turnaround.p99,
        f.line.mean, f.line.p99, f.host.mean, f.host.p99, f.cpuShare, f.workerShare);
  }
  std::printf(
      "pty_echo exchanges=%d turnaround_us mean=%.1f p99=%.1f (our serial layer, bare echo)\n",
      kBlocks, floor.mean, floor.p99);
  std::printf("wire_ms=%.3f per block (136 bytes x 10 bits at %d)\n", kWireMsPerBlock, kRate);
  std::printf("paced ratio=%.4f\n", pacedMsPerBlock / kWireMsPerBlock);
  std::printf("instant turnaround_us mean=%.1f p99=%.1f cpu_share=%.4f\n", instant.turnaround.mean,
              instant.turnaround.p99, instant.cpuShare);
  // The exit status depends only on both updates succeeding; slow figures do not make the bench
  // fail.
  return paced.ok && instant.ok ? 0 : 1;
}

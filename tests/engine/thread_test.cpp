#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "support/TraceCapture.h"
#include "transfer/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(10);

// A worker whose body is given by the test.
class TestThread : public Thread {
 public:
  explicit TestThread(std::function<int(TestThread&)> body) : body_(std::move(body)) {}
  ~TestThread() override {
    // The body uses this object's members, so it must end before they go.
    if (IsStopRequested() == 0) Wait();
  }

 protected:
  int Run(void*) override { return body_(*this); }

 private:
  std::function<int(TestThread&)> body_;
};

// Polls until the condition holds or the deadline passes; returns whether it held.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = Clock::now() + kDeadline;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ThreadTest, DestroyWithoutStartReturnsAtOnce) {
  TraceCapture trace(4);
  const auto begin = Clock::now();
  {
    TestThread worker([](TestThread&) { return 0; });
    EXPECT_EQ(worker.IsRunning(), 0);
    EXPECT_EQ(worker.IsFinished(), 0);
    EXPECT_EQ(worker.IsStopRequested(), 0);
  }
  EXPECT_LT(Clock::now() - begin, kDeadline);
  EXPECT_EQ(CountOf(trace.Text(), "wait for thread exit\n"), 1);
}

TEST(ThreadTest, WaitOnANeverStartedObjectReturnsAtOnceAndMarksTheStop) {
  TestThread worker([](TestThread&) { return 0; });
  EXPECT_EQ(worker.Wait(), 0);
  EXPECT_EQ(worker.IsStopRequested(), 1);
  EXPECT_EQ(worker.IsRunning(), 0);
  EXPECT_EQ(worker.IsFinished(), 0);
}

TEST(ThreadTest, FlagsAfterTheBodyReturned) {
  TestThread worker([](TestThread&) { return 7; });
  ASSERT_EQ(worker.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return worker.IsRunning() == 0; }));
  EXPECT_EQ(worker.IsFinished(), 1);
  EXPECT_EQ(worker.IsStopRequested(), 0);
  EXPECT_EQ(worker.ExitCode(), 7);
}

TEST(ThreadTest, WaitWhileTheBodyRunsStopsItAndReturnsWhenItHasEnded) {
  std::atomic<int> started{0};
  std::atomic<int> sawStop{0};
  TestThread worker([&](TestThread& self) {
    started.store(1);
    const auto end = Clock::now() + kDeadline;
    while (self.IsStopRequested() == 0 && Clock::now() < end) std::this_thread::yield();
    sawStop.store(self.IsStopRequested());
    return 3;
  });
  ASSERT_EQ(worker.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return started.load() == 1; }));
  EXPECT_EQ(worker.IsRunning(), 1);
  EXPECT_EQ(worker.IsFinished(), 0);
  EXPECT_EQ(worker.Wait(), 0);
  EXPECT_EQ(sawStop.load(), 1);
  EXPECT_EQ(worker.IsRunning(), 0);
  EXPECT_EQ(worker.IsFinished(), 1);
  EXPECT_EQ(worker.IsStopRequested(), 1);
  EXPECT_EQ(worker.ExitCode(), 3);
}

TEST(ThreadTest, DestroyAfterWaitDoesNotWaitAgain) {
  TraceCapture trace(4);
  {
    TestThread worker([](TestThread&) { return 0; });
    ASSERT_EQ(worker.Start(), 0);
    worker.Wait();
  }
  EXPECT_EQ(CountOf(trace.Text(), "wait for thread exit\n"), 1);
}

TEST(ThreadTest, DestroyingARunningWorkerStopsAndAwaitsIt) {
  std::atomic<int> ended{0};
  {
    TestThread worker([&](TestThread& self) {
      const auto end = Clock::now() + kDeadline;
      while (self.IsStopRequested() == 0 && Clock::now() < end) std::this_thread::yield();
      ended.store(self.IsStopRequested());
      return 0;
    });
    ASSERT_EQ(worker.Start(), 0);
  }
  EXPECT_EQ(ended.load(), 1);
}

// An owner that reads running first and finished second must never see both at 0 after Start,
// and once awaited the run must read as ended. Bodies that return at once make both races likely.
TEST(ThreadTest, FinishedIsSetBeforeRunningIsCleared) {
  for (int run = 0; run < 500; ++run) {
    TestThread worker([](TestThread&) { return 0; });
    ASSERT_EQ(worker.Start(), 0);
    // A tight loop, so the owner looks between the worker's two stores; the clock only now
    // and then.
    bool bothZero = false;
    const auto end = Clock::now() + kDeadline;
    for (long look = 0;; ++look) {
      const int running = worker.IsRunning();
      const int finished = worker.IsFinished();
      if (running == 0 && finished == 0) bothZero = true;
      if (finished == 1) break;
      ASSERT_FALSE((look & 0xFFF) == 0 && Clock::now() > end) << "run " << run;
    }
    ASSERT_FALSE(bothZero) << "run " << run;
    worker.Wait();
    ASSERT_EQ(worker.IsRunning(), 0) << "run " << run;
    ASSERT_EQ(worker.IsFinished(), 1) << "run " << run;
  }
}

TEST(ThreadTest, TracesTheLifeOfARunAtLevel4) {
  std::string text;
  {
    TraceCapture trace(4);
    TestThread worker([](TestThread&) { return 0; });
    ASSERT_EQ(worker.Start(), 0);
    worker.Wait();
    text = trace.Text();
  }
  // The worker's two lines and the owner's three interleave; each side keeps its order, and
  // the thread has finished before it is reported as exited.
  const char* lines[] = {"exit thread function\n", "thread finished\n", "wait for thread exit\n",
                         "thread exited\n", "thread handle closed\n"};
  std::string rest = text;
  for (const char* line : lines) {
    EXPECT_EQ(CountOf(text, line), 1) << line;
    const auto at = rest.find(line);
    if (at != std::string::npos) rest.erase(at, std::string(line).size());
  }
  EXPECT_EQ(rest, "");
  EXPECT_LT(text.find("exit thread function\n"), text.find("thread finished\n"));
  EXPECT_LT(text.find("thread finished\n"), text.find("thread exited\n"));
  EXPECT_LT(text.find("wait for thread exit\n"), text.find("thread exited\n"));
  EXPECT_LT(text.find("thread exited\n"), text.find("thread handle closed\n"));
}

TEST(ThreadTest, TracesNothingBelowLevel4) {
  TraceCapture trace(3);
  {
    TestThread worker([](TestThread&) { return 0; });
    ASSERT_EQ(worker.Start(), 0);
    worker.Wait();
  }
  EXPECT_EQ(trace.Text(), "");
}

// A second Start without a Wait in between ends the earlier run first, so its late flag stores
// cannot fall into the new run.
TEST(ThreadTest, StartingAgainEndsTheEarlierRunFirst) {
  std::atomic<int> runs{0};
  TestThread worker([&](TestThread& self) {
    const int run = ++runs;
    const auto end = Clock::now() + kDeadline;
    while (run == 1 && self.IsStopRequested() == 0 && Clock::now() < end) std::this_thread::yield();
    return run;
  });
  ASSERT_EQ(worker.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));
  ASSERT_EQ(worker.Start(), 0);
  EXPECT_EQ(worker.IsStopRequested(), 0);
  worker.Wait();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(worker.ExitCode(), 2);
  EXPECT_EQ(worker.IsFinished(), 1);
  EXPECT_EQ(worker.IsRunning(), 0);
}

TEST(ThreadTest, PassesTheArgumentOfTheStartRecord) {
  class ArgumentThread : public Thread {
   public:
    explicit ArgumentThread(int* parameter) { SetArgument(parameter); }
    ~ArgumentThread() override {
      if (IsStopRequested() == 0) Wait();
    }

   protected:
    int Run(void* argument) override { return *static_cast<int*>(argument); }
  };
  int parameter = 42;
  ArgumentThread worker(&parameter);
  ASSERT_EQ(worker.Start(), 0);
  worker.Wait();
  EXPECT_EQ(worker.ExitCode(), 42);
}

#ifndef _WIN32
// With no address space left for a new stack the system refuses the thread; the owner must
// then see a run that has ended instead of one that runs for ever.
TEST(ThreadDeathTest, StartFailsCleanlyWhenNoThreadCanBeCreated) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestThread worker([](TestThread&) { return 0; });
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // Keep what is mapped now; a thread stack of megabytes no longer fits.
        FILE* status = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) std::_Exit(2);
        std::fclose(status);
        limit.rlim_cur =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 256 * 1024;
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        const int started = worker.Start();
        const bool ended = worker.IsRunning() == 0 && worker.IsFinished() == 1;
        std::_Exit(started < 0 && ended ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif  // _WIN32

}  // namespace

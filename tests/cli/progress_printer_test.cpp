/*
 * Checks the text a ProgressPrinter writes, both as plain lines and as a terminal line redrawn in
 * place. A test builds the printer on a memory stream, posts texts whose first character routes
 * them (3 state, 0 port, 2 time), may poll with Update, and closes the run with Finish. The
 * printer also gets a callback that reads progress_, so a test stores the progress before it posts
 * a text that has to follow that percentage. The output is read back whole and compared.
 */
#include "cli/ProgressPrinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The printer writes to a memory stream; the test plays the worker.
class Printer : public ::testing::Test {
 protected:
  // fclose still flushes and may move buffer_, so the memory is freed only after it.
  void TearDown() override {
    if (out_) std::fclose(out_);
    std::free(buffer_);
  }
  void Make(bool terminal, int width = 80) {
    out_ = open_memstream(&buffer_, &size_);
    ASSERT_NE(out_, nullptr);
    printer_.reset(new ProgressPrinter(out_, terminal, width));
    printer_->SetProgressSource([this] { return progress_.load(); });
  }
  void Post(const char* text) { printer_->PostStatusText(text); }
  std::string Output() {
    // open_memstream brings buffer_ and size_ up to date only on a flush or close; both are stale
    // without this call.
    std::fflush(out_);
    return std::string(buffer_, size_);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  FILE* out_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  // Atomic because in the last test the worker stores it while the main thread loads it.
  std::atomic<int> progress_{0};
  std::unique_ptr<ProgressPrinter> printer_;
};

// A whole run as the worker reports it, with the main thread polling now and then.
TEST_F(Printer, PlainLinesOfAWholeRun) {
  Make(false);
  Post("3Set transfer rate");
  Post("0sim 115200 1N8");
  printer_->Update(0);
  Post("3Erase flash memory");
  Post("3transfer data");
  // Only the odd values 25, 51 and 89 are polled. Going from 51 to 89 must give 60%, 70% and 80%
  // as lines of their own, and 100% must come out before "write checksum" although no Update
  // reported it.
  for (int p : {12, 25, 38, 51, 64, 76, 89, 100}) {
    progress_ = p;
    if (p == 38) Post("200:00:03");
    if (p % 2) printer_->Update(p);  // the main thread misses some steps
  }
  Post("3write checksum");
  Post("3test checksum");
  Post("3start vx3");
  Post("3all data transfered");
  Post("200:00:05 total");
  printer_->Finish(100);

  // The bare estimate 00:00:03 is missing here while the closing total is in; 0% gets no line
  // either.
  const std::vector<std::string> expected = {"Set transfer rate",
                                             "sim 115200 1N8",
                                             "Erase flash memory",
                                             "transfer data",
                                             "10%",
                                             "20%",
                                             "30%",
                                             "40%",
                                             "50%",
                                             "60%",
                                             "70%",
                                             "80%",
                                             "90%",
                                             "100%",
                                             "write checksum",
                                             "test checksum",
                                             "start vx3",
                                             "all data transfered",
                                             "00:00:05 total"};
  EXPECT_EQ(Lines(), expected);
}

// A text the worker posted after a block keeps its place after that block's percentage, even
// when the main thread sees both in one poll.
TEST_F(Printer, PercentagesComeBeforeTheTextsPostedAfterThem) {
  Make(false);
  Post("3transfer data");
  progress_ = 89;
  printer_->Update(89);
  // Storing 100 before the post makes it the progress that belongs to the text.
  progress_ = 100;
  Post("3data transfer interrupted");
  printer_->Update(100);
  const std::vector<std::string> expected = {
      "transfer data", "10%", "20%", "30%", "40%",  "50%",
      "60%",           "70%", "80%", "90%", "100%", "data transfer interrupted"};
  EXPECT_EQ(Lines(), expected);
}

TEST_F(Printer, PlainStateTextOnceAndNoEstimates) {
  Make(false);
  Post("3transfer data");
  Post("3transfer data");
  Post("200:00:07");
  Post("200:00:06");
  Post("");  // no routing character: nothing to show
  // 5 is below the first step of 10, so no percentage line appears.
  printer_->Finish(5);
  EXPECT_EQ(Lines(), std::vector<std::string>{"transfer data"});
}

TEST_F(Printer, TerminalRedrawsOneLine) {
  Make(true);
  printer_->SetPortText("sim");
  printer_->Update(0);
  Post("0sim 115200 1N8");
  Post("3transfer data");
  progress_ = 50;
  Post("200:00:03");
  printer_->Update(50);
  printer_->Update(50);  // nothing changed: nothing drawn
  Post("3start vx3");
  printer_->Finish(100);

  const std::string out = Output();
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line, ended only at the finish";
  // The output starts with '\r', so the first piece of the split is empty and is dropped.
  std::vector<std::string> draws;
  std::istringstream in(out.substr(0, out.size() - 1));
  for (std::string d; std::getline(in, d, '\r');)
    if (!d.empty()) draws.push_back(d);
  ASSERT_EQ(draws.size(), 3u) << out;
  EXPECT_EQ(draws[0], "sim  [----------------]   0%");
  // At 50% half of the 16 cells are filled. In the next draw "start vx3" is 4 characters shorter
  // than "transfer data", hence its four trailing blanks.
  EXPECT_EQ(draws[1], "sim 115200 1N8  [########--------]  50%  00:00:03  transfer data");
  EXPECT_EQ(draws[2], "sim 115200 1N8  [################] 100%  00:00:03  start vx3    ")
      << "a shorter line blanks the rest of the longer one";
}

TEST_F(Printer, TerminalLineFitsTheWidth) {
  Make(true, 40);
  Post("0sim 115200 1N8");
  Post("3Übertragung läuft und läuft und läuft");
  printer_->Finish(0);
  std::string out = Output();
  // On an empty string substr(1, ...) would throw, and a size of 1 would wrap the unsigned length.
  ASSERT_GE(out.size(), 2u);
  out = out.substr(1, out.size() - 2);  // without "\r" and "\n"
  // Width 40 gives 39 columns, leaving the last one free. Columns are not bytes: in UTF-8
  // "Übertragung" has 12 bytes but 11 columns.
  EXPECT_EQ(TextColumns(out), 39u) << out;
  EXPECT_EQ(TextColumns("Übertragung"), 11u);
}

TEST_F(Printer, EndLineLetsAMessageFollow) {
  Make(true);
  printer_->SetPortText("sim");
  printer_->Update(0);
  printer_->EndLine();
  printer_->EndLine();  // once only
  printer_->Update(0);  // drawn again on a line of its own
  printer_->Finish(0);
  // After EndLine an Update draws although nothing changed, and Finish(0) adds only the closing
  // newline.
  EXPECT_EQ(Output(), "\rsim  [----------------]   0%\n\rsim  [----------------]   0%\n");
}

// The worker posts from its own thread while the main thread polls.
TEST_F(Printer, PostsFromAnotherThread) {
  Make(false);
  std::thread worker([this] {
    // Block 100 stores 10 before posting "step 100", so the expected order holds however the
    // threads interleave. The texts are numbered because a repeated state text would appear only
    // once.
    for (int block = 1; block <= 1000; ++block) {
      progress_ = block / 10;
      if (block % 100 == 0) Post(("3step " + std::to_string(block)).c_str());
    }
  });
  for (int i = 0; i < 100; ++i) printer_->Update(progress_.load());
  // Every text must be posted before Finish writes what is left.
  worker.join();
  printer_->Finish(progress_.load());
  const std::vector<std::string> lines = Lines();
  std::vector<std::string> expected;
  for (int step = 1; step <= 10; ++step) {
    expected.push_back(std::to_string(step * 10) + "%");
    expected.push_back("step " + std::to_string(step * 100));
  }
  EXPECT_EQ(lines, expected);
}

}  // namespace

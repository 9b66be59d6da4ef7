/*
 * Shows status texts and progress, as one line redrawn in place on a terminal and as separate
 * lines elsewhere. PostStatusText only queues, under the mutex; Update takes the queue and does
 * the printing, so the display fields belong to the thread that calls Update, Finish and EndLine.
 */
#include "cli/ProgressPrinter.h"

#include <algorithm>
#include <utility>

size_t TextColumns(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

namespace {

// The longest start of text that takes at most columns display columns.
std::string CutToColumns(const std::string& text, size_t columns) {
  // Stops before the lead byte of the first character too many, so no UTF-8 sequence is split:
  // "Gerät" cut to 4 columns gives "Gerä", 5 bytes.
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == columns)
      return text.substr(0, i);
  }
  return text;
}

const int kBarWidth = 16;

}  // namespace

ProgressPrinter::ProgressPrinter(FILE* out, bool terminal, int width)
    : out_(out), terminal_(terminal), width_(std::max(width, 20)) {}

void ProgressPrinter::PostStatusText(std::string text) {
  // The progress is stored with the text so that Show can print the percentages reached before it.
  // The source is called outside the lock and must be set before another thread posts.
  const int progress = progress_ ? progress_() : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(Posted{std::move(text), progress});
}

void ProgressPrinter::Update(int progressNow) {
  std::deque<Posted> arrived;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping keeps the lock short; a poster never waits for output.
    arrived.swap(queue_);
  }
  for (const Posted& posted : arrived) Show(posted);
  ShowProgress(progressNow);
  if (terminal_) Redraw();
}

void ProgressPrinter::Finish(int progressNow) {
  Update(progressNow);
  EndLine();
}

void ProgressPrinter::EndLine() {
  if (!lineOpen_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  lineOpen_ = false;
  drawnColumns_ = 0;
}

void ProgressPrinter::Show(const Posted& posted) {
  ShowProgress(posted.progress);
  if (posted.text.empty()) return;
  const std::string rest = posted.text.substr(1);
  // The first character selects the field that the rest of the text replaces.
  switch (posted.text[0]) {
    case '0':
      port_ = rest;
      if (!terminal_) PrintLine(rest);
      break;
    case '2':
      time_ = rest;
      // Estimates are bare times; only the total carries a word after the time.
      if (!terminal_ && rest.find(' ') != std::string::npos) PrintLine(rest);
      break;
    default:
      if (rest == state_) break;
      state_ = rest;
      if (!terminal_) PrintLine(rest);
      break;
  }
}

void ProgressPrinter::ShowProgress(int progress) {
  progress = std::min(std::max(progress, 0), 100);
  // Progress never goes back. If nextPercent_ is 30 and progress jumps to 52, the loop prints 30%,
  // 40% and 50% and leaves 60.
  progress_now_ = std::max(progress_now_, progress);
  if (terminal_) return;
  while (nextPercent_ <= progress_now_) {
    PrintLine(std::to_string(nextPercent_) + "%");
    nextPercent_ += 10;
  }
}

void ProgressPrinter::Redraw() {
  // Rounds down: 50 fills 8 of 16 cells, 99 fills 15, and only 100 fills the bar.
  const int filled = progress_now_ * kBarWidth / 100;
  std::string line = port_;
  line += "  [";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(kBarWidth - filled), '-');
  line += "] ";
  const std::string percent = std::to_string(progress_now_);
  line.append(3 - percent.size(), ' ');
  line += percent + "%";
  if (!time_.empty()) line += "  " + time_;
  if (!state_.empty()) line += "  " + state_;
  // One column stays free so that the terminal does not wrap, which would defeat the "\r".
  line = CutToColumns(line, static_cast<size_t>(width_ - 1));
  if (lineOpen_ && line == drawn_) return;

  const size_t columns = TextColumns(line);
  std::string padded = "\r" + line;
  // Blanks cover the tail of a longer previous line: 60 columns, then 52, need 8.
  if (drawnColumns_ > columns) padded.append(drawnColumns_ - columns, ' ');
  std::fputs(padded.c_str(), out_);
  std::fflush(out_);
  drawn_ = line;
  drawnColumns_ = columns;
  lineOpen_ = true;
}

void ProgressPrinter::PrintLine(const std::string& line) {
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

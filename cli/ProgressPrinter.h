// The console's view of an update: the status texts an UpdateThread posts, and its progress.
// On a terminal one line is redrawn in place (port, bar and percentage, time, state); elsewhere
// plain lines only: the port line, each state text once, every 10 %, and the total time.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "transfer/StatusSink.h"

class ProgressPrinter : public StatusSink {
 public:
  // width: the terminal's columns; the redrawn line stays shorter than that.
  ProgressPrinter(FILE* out, bool terminal, int width = 80);

  // Read on the worker thread with every text, so that the percentages and the texts come out
  // in the order in which the worker reached them.
  void SetProgressSource(std::function<int()> progress) { progress_ = std::move(progress); }
  // What the port part shows until the worker posts its own port text.
  void SetPortText(const std::string& text) { port_ = text; }

  void PostStatusText(std::string text) override;

  // Main thread: prints what arrived since the last call, then the progress now.
  void Update(int progressNow);
  // Main thread, after the worker ended: the last update, and the line ended on a terminal.
  void Finish(int progressNow);
  // Ends the redrawn line so that a message can follow; the next update starts a new one.
  void EndLine();

 private:
  struct Posted {
    std::string text;
    int progress;
  };

  void Show(const Posted& posted);
  void ShowProgress(int progress);
  void Redraw();
  void PrintLine(const std::string& line);

  FILE* out_;
  bool terminal_;
  int width_;
  std::function<int()> progress_;

  std::mutex mutex_;
  std::deque<Posted> queue_;  // guarded by mutex_

  // Main thread only.
  std::string port_, time_, state_;
  int progress_now_ = 0;
  int nextPercent_ = 10;  // plain output: the next multiple of ten to print
  std::string drawn_;     // terminal: the line as last drawn
  size_t drawnColumns_ = 0;
  bool lineOpen_ = false;
};

// Display columns of UTF-8 text (continuation bytes take none).
size_t TextColumns(const std::string& text);

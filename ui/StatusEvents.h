// Turns the engine's status texts into queued menu events with id ID_STATUS for a window.
// The sink lives for the whole process, so a transfer thread that outlives its window posts
// into nothing instead of into a deleted window.
#pragma once

#include <mutex>
#include <string>

#include <wx/event.h>

#include "transfer/StatusSink.h"

class StatusEventSink : public StatusSink {
 public:
  // Called on the worker thread; queues a copy of the text and returns at once.
  void PostStatusText(std::string text) override;
  // The window that receives the events; nullptr detaches. GUI thread only.
  void Attach(wxEvtHandler* target);
  void Detach(wxEvtHandler* target);

 private:
  std::mutex mutex_;
  wxEvtHandler* target_ = nullptr;
};

// The process's one sink.
StatusEventSink& StatusEvents();

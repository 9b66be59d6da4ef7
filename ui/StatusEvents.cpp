/*
 * Passes worker texts to the event queue of the attached window, with one mutex guarding the
 * target.
 */
#include "ui/StatusEvents.h"

#include "ui/Ids.h"

void StatusEventSink::PostStatusText(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (target_ == nullptr) return;
  auto* event = new wxCommandEvent(wxEVT_MENU, ID_STATUS);
  event->SetString(wxString::FromUTF8(text.data(), text.size()));
  // The queue takes ownership of the event. Holding the lock here keeps Detach from returning
  // during a post.
  wxQueueEvent(target_, event);
}

void StatusEventSink::Attach(wxEvtHandler* target) {
  std::lock_guard<std::mutex> lock(mutex_);
  target_ = target;
}

void StatusEventSink::Detach(wxEvtHandler* target) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (target_ == target) target_ = nullptr;
}

StatusEventSink& StatusEvents() {
  static StatusEventSink sink;
  return sink;
}

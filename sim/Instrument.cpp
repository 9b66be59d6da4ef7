/*
 * Passes the public queries on to the InstrumentCore it owns; even a const getter can change the
 * model, since the core first advances it to the present.
 */
#include "sim/Instrument.h"

#include "sim/InstrumentCore.h"

namespace sim {

Instrument::Instrument(Config config)
    : core_(std::make_unique<InstrumentCore>(std::move(config))) {}
// Defined here because unique_ptr needs the complete InstrumentCore to delete it.
Instrument::~Instrument() = default;

std::vector<ReceivedByte> Instrument::Received() const {
  return core_->Received();
}
std::vector<Frame> Instrument::FramesReceived() const {
  return core_->FramesReceived();
}
std::vector<uint8_t> Instrument::Image() const {
  return core_->Image();
}
int Instrument::BaudRate() const {
  return core_->BaudRate();
}
bool Instrument::Started() const {
  return core_->Started();
}
bool Instrument::WaitingForCommands() const {
  return core_->WaitingForCommands();
}
bool Instrument::LineDropped() const {
  return core_->LineDropped();
}
InstrumentCore& Instrument::Core() {
  return *core_;
}

}  // namespace sim

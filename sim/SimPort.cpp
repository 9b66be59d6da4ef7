// Virtual port names on simulated instruments.
#include "sim/Instrument.h"

namespace sim {

void AttachPort(const std::string& name, std::shared_ptr<Instrument> instrument) {
  // Every open of the name reaches the same instrument: a search's probe and the transfer
  // after it talk to one device, as on a cable.
  RegisterVirtualPort(name, [instrument] { return MakeInProcessBackend(instrument); });
}

}  // namespace sim

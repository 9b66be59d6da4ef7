// The serial interface on the simulated instrument, in the same process.
#include <cerrno>

#include "sim/Instrument.h"
#include "sim/InstrumentCore.h"

namespace sim {

namespace {

int Fail(int* error, int value) {
  if (error) *error = value;
  return -1;
}

// Passes the serial calls on to the instrument's core and adds the open state: while closed,
// transfers, rate changes and line calls fail with EBADF, and WaitReadable does nothing. Error
// numbers set here are errno values, as in the POSIX backend.
class InProcessBackend : public SerialBackend {
 public:
  // Takes the core from the member, since the parameter has already been moved from. This relies
  // on instrument_ being declared before core_.
  explicit InProcessBackend(std::shared_ptr<Instrument> instrument)
      : instrument_(std::move(instrument)), core_(instrument_->Core()) {}
  ~InProcessBackend() override { Close(); }

  int Open(const std::string&, const LineSettings& settings, int* error) override {
    // A second Open is refused, unlike PosixSerial::Open, which closes the old port first.
    if (open_) return Fail(error, EBUSY);
    if (!IsSupportedBaudRate(settings.baudRate)) return Fail(error, EINVAL);
    // On failure open_ stays false, so a later Close does not call HostClose for a session that
    // never began.
    if (core_.HostOpen(settings.baudRate, error) < 0) return -1;
    open_ = true;
    return 0;
  }
  void Close() override {
    if (!open_) return;
    open_ = false;
    core_.HostClose();
  }
  int SetBaudRate(int baud, int* error) override {
    if (!open_) return Fail(error, EBADF);
    // Tested before the rate, so a dropped line reports EIO even when the rate is unsupported too.
    if (core_.LineDropped()) return Fail(error, EIO);
    if (!IsSupportedBaudRate(baud)) return Fail(error, EINVAL);
    return core_.HostSetBaud(baud, error);
  }
  int Read(char* buf, size_t n, int* error) override {
    if (!open_) return Fail(error, EBADF);
    return core_.HostRead(reinterpret_cast<uint8_t*>(buf), n, error);
  }
  int WriteSome(const char* buf, size_t n, int* error) override {
    if (!open_) return Fail(error, EBADF);
    return core_.HostWrite(reinterpret_cast<const uint8_t*>(buf), n, error);
  }
  void WaitReadable(int ms) override {
    if (open_) core_.HostWaitReadable(ms);
  }
  // The driver takes every byte at once: there is never anything to wait for.
  void WaitWritable(int) override {}
  int SetLineState(int mask, int* error) override {
    if (!open_) return Fail(error, EBADF);
    // true raises the lines in mask and ClrLineState passes false to lower them; mask goes to the
    // core unfiltered.
    return core_.HostSetLines(mask, true, error);
  }
  int ClrLineState(int mask, int* error) override {
    if (!open_) return Fail(error, EBADF);
    return core_.HostSetLines(mask, false, error);
  }
  int GetLineState(int* error) override {
    if (!open_) return Fail(error, EBADF);
    return core_.HostGetLines(error);
  }

 private:
  // Shared ownership keeps the instrument alive for as long as core_ is used here.
  std::shared_ptr<Instrument> instrument_;
  InstrumentCore& core_;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<SerialBackend> MakeInProcessBackend(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<InProcessBackend>(std::move(instrument));
}

}  // namespace sim

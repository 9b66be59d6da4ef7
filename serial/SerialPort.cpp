/*
 * Turns a port name into an open device and puts one error convention over its backend calls. Open
 * asks CreateSerialBackend for a virtual or system backend and keeps it only when it opened; from
 * then on a non-null backend_ means open. Reads, writes and line calls check that first. On
 * failure they leave a system error number in lastError_ and return -1 or, after a partial
 * transfer, the byte count. The registry of virtual ports is shared by the whole process and has
 * its own mutex.
 */
#include "serial/SerialPort.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "serial/SerialPlatform.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, SerialBackendFactory> ports;
};

// Built on the first call, so a port can be registered even during static initialization of
// another source file.
Registry& VirtualPorts() {
  static Registry registry;
  return registry;
}

// Time the wire itself needs for n bytes at the line settings, doubled, plus slack for the
// driver and the scheduler: Write never waits for ever on a stalled line.
std::chrono::milliseconds WriteAllowance(size_t n, const LineSettings& s) {
  // One start bit, the data bits, an optional parity bit and the stop bits. At 9600 8N1 a byte
  // takes 10 bits, so 960 bytes need 1000 ms on the wire and are allowed 4000 ms.
  long long bitsPerByte = 1 + s.dataBits + (s.parity != PARITY_NONE ? 1 : 0) + s.stopBits;
  // Keeps the division below from dividing by zero; 1200 is the slowest supported rate and so
  // gives the longest allowance.
  long long baud = s.baudRate > 0 ? s.baudRate : 1200;
  long long wireMs = static_cast<long long>(n) * bitsPerByte * 1000 / baud;
  return std::chrono::milliseconds(2 * wireMs + 2000);
}

// A null flag never expires.
bool Expired(const std::atomic<int>* flag) {
  return flag && flag->load() > 0;
}

}  // namespace

bool IsSupportedBaudRate(int baud) {
  switch (baud) {
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
    case 230400:
    case 460800:
    case 921600:
      return true;
    default:
      return false;
  }
}

void RegisterVirtualPort(const std::string& name, SerialBackendFactory factory) {
  Registry& r = VirtualPorts();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ports[name] = std::move(factory);
}

void UnregisterVirtualPort(const std::string& name) {
  Registry& r = VirtualPorts();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ports.erase(name);
}

std::unique_ptr<SerialBackend> CreateSerialBackend(const std::string& name, std::string* device) {
  SerialBackendFactory factory;
  {
    Registry& r = VirtualPorts();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.ports.find(name);
    // Copied, so the factory stays usable after the lock is released even if another thread
    // unregisters the name.
    if (it != r.ports.end()) factory = it->second;
  }
  // The factory runs outside the lock: it may register or open ports itself.
  if (factory) {
    if (device) *device = name;
    return factory();
  }
  std::string system = SystemDeviceName(name);
  if (system.empty()) return nullptr;
  if (device) *device = system;
  return CreateSystemBackend();
}

SerialPort::~SerialPort() {
  Close();
}

// An already open port is closed first, even if the new open then fails. The new backend stays
// local until it has opened, so a failure leaves the object closed with its previous settings_ and
// device_ values.
int SerialPort::Open(const char* name, const LineSettings* settings) {
  Close();
  LineSettings wanted = settings ? *settings : LineSettings();
  if (!IsSupportedBaudRate(wanted.baudRate)) {
    lastError_ = SystemErrorFor(PortFault::InvalidArgument);
    return -1;
  }
  std::string device;
  std::unique_ptr<SerialBackend> backend = CreateSerialBackend(name ? name : "", &device);
  if (!backend) {
    lastError_ = SystemErrorFor(PortFault::NotFound);
    return -1;
  }
  int error = 0;
  if (backend->Open(device, wanted, &error) < 0) {
    lastError_ = error;
    return -1;
  }
  backend_ = std::move(backend);
  settings_ = wanted;
  device_ = device;
  lastError_ = 0;
  return 0;
}

int SerialPort::Close() {
  if (backend_) {
    backend_->Close();
    backend_.reset();
  }
  return 0;
}

bool SerialPort::CheckOpen() {
  if (backend_) return true;
  lastError_ = SystemErrorFor(PortFault::NotOpen);
  return false;
}

// Leaves lastError_ alone on success, so an earlier failure stays readable until the next failure
// or a successful Open.
int SerialPort::Keep(int result, const int& error) {
  if (result < 0) {
    lastError_ = error;
    return -1;
  }
  return result;
}

int SerialPort::SetBaudRate(int baud) {
  if (!CheckOpen()) return -1;
  if (!IsSupportedBaudRate(baud)) {
    lastError_ = SystemErrorFor(PortFault::InvalidArgument);
    return -1;
  }
  int error = 0;
  if (Keep(backend_->SetBaudRate(baud, &error), error) < 0) return -1;
  // Recorded only after the backend accepted the rate, since WriteAllowance computes its time
  // limit from settings_.
  settings_.baudRate = baud;
  return 0;
}

int SerialPort::Read(char* buf, size_t n) {
  if (!CheckOpen()) return -1;
  int error = 0;
  return Keep(backend_->Read(buf, n, &error), error);
}

int SerialPort::Write(const char* buf, size_t n) {
  // Without a flag WriteUntil is bounded by the write allowance.
  const int done = WriteUntil(buf, n, nullptr);
  // A short count means an error or the time limit; both become -1 here, with the cause in
  // lastError_.
  return done == static_cast<int>(n) ? done : -1;
}

// Without a flag there is no caller's deadline: one pass, what has arrived.
int SerialPort::ReadUntil(char* buf, size_t n, const std::atomic<int>* flag, bool polite) {
  if (!CheckOpen()) return -1;
  size_t done = 0;
  while (done < n) {
    int error = 0;
    int got = backend_->Read(buf + done, n - done, &error);
    if (got < 0) {
      lastError_ = error;
      // Bytes already received are not lost to a later error: with 3 bytes read before the failure
      // the caller gets 3, and lastError_ holds the cause.
      return done > 0 ? static_cast<int>(done) : -1;
    }
    done += static_cast<size_t>(got);
    // The flag is tested after the read, so even a flag that is already up allows one pass and
    // collects bytes that are waiting.
    if (done == n || !flag || Expired(flag)) break;
    if (got == 0) {
      // Polite: give the processor away, but wake the moment data arrives.
      if (polite) {
        backend_->WaitReadable(1);
      } else {
        std::this_thread::yield();
      }
    }
  }
  return static_cast<int>(done);
}

// Without a flag the write is bounded like Write.
int SerialPort::WriteUntil(const char* buf, size_t n, const std::atomic<int>* flag) {
  if (!CheckOpen()) return -1;
  const auto deadline = std::chrono::steady_clock::now() + WriteAllowance(n, settings_);
  size_t done = 0;
  while (done < n) {
    int error = 0;
    int put = backend_->WriteSome(buf + done, n - done, &error);
    if (put < 0) {
      lastError_ = error;
      return done > 0 ? static_cast<int>(done) : -1;
    }
    done += static_cast<size_t>(put);
    if (done == n || Expired(flag)) break;
    // The time limit applies only without a flag; with one, the caller's flag alone bounds a
    // stalled write. Running out of time still returns the bytes written so far, with TimedOut in
    // lastError_, whereas an expired flag sets no error.
    if (!flag && std::chrono::steady_clock::now() >= deadline) {
      lastError_ = SystemErrorFor(PortFault::TimedOut);
      break;
    }
    // Waits only when the driver took nothing, and for 1 ms at most, so that the flag and the time
    // limit are checked again soon.
    if (put == 0) backend_->WaitWritable(1);
  }
  return static_cast<int>(done);
}

int SerialPort::SetLineState(int mask) {
  if (!CheckOpen()) return -1;
  int error = 0;
  return Keep(backend_->SetLineState(mask, &error), error) < 0 ? -1 : 0;
}

int SerialPort::ClrLineState(int mask) {
  if (!CheckOpen()) return -1;
  int error = 0;
  return Keep(backend_->ClrLineState(mask, &error), error) < 0 ? -1 : 0;
}

int SerialPort::GetLineState() {
  if (!CheckOpen()) return -1;
  int error = 0;
  return Keep(backend_->GetLineState(&error), error);
}

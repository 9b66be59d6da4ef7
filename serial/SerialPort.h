// The serial layer: one port object per use, exactly the operations the program needs.
// A backend (POSIX tty, Win32 COM, simulated instrument) is chosen by name on Open.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// <windows.h> uses these names for its COMMPROP parity bits; include it before this header.
#ifdef _WIN32
#undef PARITY_NONE
#undef PARITY_ODD
#undef PARITY_EVEN
#endif

enum SerialParity { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };

struct LineSettings {
  int baudRate = 19200;
  SerialParity parity = PARITY_NONE;
  int dataBits = 8;
  int stopBits = 1;
  bool rtsCts = false;
  bool xonXoff = false;
};

// Masks of SetLineState/ClrLineState (out) and GetLineState (in).
enum LineStateMask {
  LINE_DTR = 0x02,
  LINE_RTS = 0x04,
  LINE_CTS = 0x20,
  LINE_DCD = 0x40,
  LINE_RING = 0x80,
  LINE_DSR = 0x100,
};

// The eleven rates the layer accepts.
bool IsSupportedBaudRate(int baud);

// One open device. Every call returns a negative value on failure and leaves the system's
// error number (errno / GetLastError) in *error where the signature has one.
class SerialBackend {
 public:
  virtual ~SerialBackend() = default;
  // device: the resolved device ("/dev/ttyS0", "\\\\.\\COM1", or a virtual name).
  virtual int Open(const std::string& device, const LineSettings& settings, int* error) = 0;
  virtual void Close() = 0;
  // 0 = set; -1 = refused, settings kept.
  virtual int SetBaudRate(int baud, int* error) = 0;
  // Bytes already received, at once (0 or more); -1 on error.
  virtual int Read(char* buf, size_t n, int* error) = 0;
  // Bytes the driver takes now without blocking (0 or more); -1 on error.
  virtual int WriteSome(const char* buf, size_t n, int* error) = 0;
  // Block at most ms milliseconds, returning as soon as data may be readable (or writable).
  virtual void WaitReadable(int ms) = 0;
  virtual void WaitWritable(int ms) = 0;
  virtual int SetLineState(int mask, int* error) = 0;
  virtual int ClrLineState(int mask, int* error) = 0;
  // LINE_CTS | LINE_DCD | LINE_RING | LINE_DSR bits; -1 on error.
  virtual int GetLineState(int* error) = 0;
};

using SerialBackendFactory = std::function<std::unique_ptr<SerialBackend>()>;

// Names the program itself defines (the simulated instrument "sim", ports a test makes).
// They are looked up before the operating system's devices. Thread-safe.
void RegisterVirtualPort(const std::string& name, SerialBackendFactory factory);
void UnregisterVirtualPort(const std::string& name);

// What a port name opens: a virtual port, "com1".."com8" (the platform's first eight serial
// devices), or any other name as a device path used as it stands.
std::unique_ptr<SerialBackend> CreateSerialBackend(const std::string& name, std::string* device);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();  // closes
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 0 = open (exclusive; DTR and RTS raised), negative = failed. Without settings the
  // defaults: 19200 8N1, no flow control.
  int Open(const char* name, const LineSettings* settings = nullptr);
  int Close();
  bool IsOpen() const { return backend_ != nullptr; }
  int SetBaudRate(int baud);
  int GetBaudRate() const { return settings_.baudRate; }
  int Read(char* buf, size_t n);
  // Returns when all is written: n, or -1.
  int Write(const char* buf, size_t n);
  // Until n bytes, *flag above 0, or an error; polite waits (at most 1 ms at a time, waking on
  // data) after an empty read. Returns the bytes read (-1 when an error came before any byte).
  // Without a flag ReadUntil makes one pass and WriteUntil is bounded like Write.
  int ReadUntil(char* buf, size_t n, const std::atomic<int>* flag, bool polite);
  int WriteUntil(const char* buf, size_t n, const std::atomic<int>* flag);
  int SetLineState(int mask);
  int ClrLineState(int mask);
  int GetLineState();
  // The system error number of the last failed call, 0 when none failed.
  int LastError() const { return lastError_; }
  const std::string& DeviceName() const { return device_; }

 private:
  // False, with LastError set, when no port is open.
  bool CheckOpen();
  // Passes a backend call's result on, keeping its error number when it failed. The error is
  // taken by reference: it is read only after the call has filled it.
  int Keep(int result, const int& error);

  std::unique_ptr<SerialBackend> backend_;
  LineSettings settings_;
  std::string device_;
  int lastError_ = 0;
};

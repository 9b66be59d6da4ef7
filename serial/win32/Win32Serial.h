// The serial backend over a Win32 communications device (\\.\COMn): DCB line settings, comm
// timeouts for reads that return at once, EscapeCommFunction and GetCommModemStatus.
#pragma once

// First <windows.h>, then the layer's header, which takes back the parity names.
#include <windows.h>
#include "serial/SerialPort.h"

// Fills the DCB's line settings from s: rate, frame, flow control, DTR and RTS raised (RTS
// under handshake control with RTS/CTS). False when s names what a DCB cannot hold.
bool LineSettingsToDcb(const LineSettings& s, DCB* dcb);

// The comm timeouts of a port: a read returns at once with what has arrived, or after at most
// 1 ms with the first byte that comes; a write is bounded by twice its time on the wire.
COMMTIMEOUTS PortTimeouts(int baud);

// GetCommModemStatus bits onto the layer's masks.
int ModemStatusToLineState(DWORD status);

class Win32Serial : public SerialBackend {
 public:
  Win32Serial() = default;
  ~Win32Serial() override;

  int Open(const std::string& device, const LineSettings& settings, int* error) override;
  void Close() override;
  int SetBaudRate(int baud, int* error) override;
  int Read(char* buf, size_t n, int* error) override;
  int WriteSome(const char* buf, size_t n, int* error) override;
  void WaitReadable(int ms) override;
  void WaitWritable(int ms) override;
  int SetLineState(int mask, int* error) override;
  int ClrLineState(int mask, int* error) override;
  int GetLineState(int* error) override;

 private:
  int Escape(int mask, DWORD dtr, DWORD rts, int* error);
  // Reads into buf with the port's timeouts: returns at once with what is there, else waits
  // at most about a millisecond for the first byte.
  int ReadWithin(char* buf, size_t n, int* error);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  // A byte WaitReadable took off the line before the caller's Read.
  bool hasAhead_ = false;
  char ahead_ = 0;
};

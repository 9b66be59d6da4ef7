#include "serial/win32/Win32Serial.h"

#include <mmsystem.h>

#include <chrono>
#include <cstring>

namespace {

int Fail(int* error, DWORD number) {
  if (error) *error = static_cast<int>(number);
  return -1;
}

int FailLast(int* error) {
  return Fail(error, GetLastError());
}

}  // namespace

bool LineSettingsToDcb(const LineSettings& s, DCB* dcb) {
  if (!IsSupportedBaudRate(s.baudRate)) return false;
  if (s.dataBits < 5 || s.dataBits > 8) return false;
  if (s.stopBits != 1 && s.stopBits != 2) return false;
  dcb->DCBlength = sizeof(DCB);
  dcb->BaudRate = static_cast<DWORD>(s.baudRate);
  dcb->fBinary = TRUE;
  dcb->ByteSize = static_cast<BYTE>(s.dataBits);
  switch (s.parity) {
    case PARITY_NONE:
      dcb->Parity = NOPARITY;
      break;
    case PARITY_ODD:
      dcb->Parity = ODDPARITY;
      break;
    case PARITY_EVEN:
      dcb->Parity = EVENPARITY;
      break;
    default:
      return false;
  }
  dcb->fParity = s.parity != PARITY_NONE;
  dcb->StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  // DTR and RTS go up with the settings: the instrument's handshake needs them raised.
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fRtsControl = s.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb->fOutxCtsFlow = s.rtsCts;
  dcb->fOutxDsrFlow = FALSE;
  dcb->fDsrSensitivity = FALSE;
  dcb->fOutX = s.xonXoff;
  dcb->fInX = s.xonXoff;
  dcb->fTXContinueOnXoff = TRUE;
  dcb->XonChar = 0x11;
  dcb->XoffChar = 0x13;
  dcb->XonLim = 512;
  dcb->XoffLim = 512;
  // Bytes pass as they are: no replacement of bad or NUL bytes, and a line error does not
  // stop every later read until someone clears it.
  dcb->fErrorChar = FALSE;
  dcb->fNull = FALSE;
  dcb->fAbortOnError = FALSE;
  return true;
}

COMMTIMEOUTS PortTimeouts(int baud) {
  COMMTIMEOUTS t;
  std::memset(&t, 0, sizeof t);
  // MAXDWORD, MAXDWORD, c: what is there at once, else the first byte that comes within c ms.
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = MAXDWORD;
  t.ReadTotalTimeoutConstant = 1;
  // Twice the 11 bit times of a byte, so a write ends even when the line is held.
  const int rate = baud > 0 ? baud : 1200;
  t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(2 * 11 * 1000 / rate + 1);
  t.WriteTotalTimeoutConstant = 100;
  return t;
}

int ModemStatusToLineState(DWORD status) {
  int mask = 0;
  if (status & MS_CTS_ON) mask |= LINE_CTS;
  if (status & MS_RLSD_ON) mask |= LINE_DCD;
  if (status & MS_RING_ON) mask |= LINE_RING;
  if (status & MS_DSR_ON) mask |= LINE_DSR;
  return mask;
}

Win32Serial::~Win32Serial() {
  Close();
}

int Win32Serial::Open(const std::string& device, const LineSettings& settings, int* error) {
  Close();
  // Share mode 0: nobody else gets the port while it is open here.
  HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailLast(error);

  auto refuse = [&](DWORD number) {
    CloseHandle(h);
    return Fail(error, number);
  };
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return refuse(GetLastError());
  if (!LineSettingsToDcb(settings, &dcb)) return refuse(ERROR_INVALID_PARAMETER);
  if (!SetCommState(h, &dcb)) return refuse(GetLastError());
  COMMTIMEOUTS timeouts = PortTimeouts(settings.baudRate);
  if (!SetCommTimeouts(h, &timeouts)) return refuse(GetLastError());

  // Sleeps and timed waits of the layer count single milliseconds (the search's CTS phases,
  // the polite reads); Windows' default tick is about 15.6 ms. Asked for as long as a port
  // is open.
  timeBeginPeriod(1);
  handle_ = h;
  hasAhead_ = false;
  return 0;
}

void Win32Serial::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  hasAhead_ = false;
  timeEndPeriod(1);
}

int Win32Serial::SetBaudRate(int baud, int* error) {
  if (handle_ == INVALID_HANDLE_VALUE) return Fail(error, ERROR_INVALID_HANDLE);
  if (!IsSupportedBaudRate(baud)) return Fail(error, ERROR_INVALID_PARAMETER);
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle_, &dcb)) return FailLast(error);
  const DWORD old = dcb.BaudRate;
  dcb.BaudRate = static_cast<DWORD>(baud);
  if (!SetCommState(handle_, &dcb)) return FailLast(error);
  // A driver may round a rate it cannot make: check what it took.
  DCB now;
  std::memset(&now, 0, sizeof now);
  now.DCBlength = sizeof now;
  if (!GetCommState(handle_, &now)) return FailLast(error);
  if (now.BaudRate != static_cast<DWORD>(baud)) {
    dcb.BaudRate = old;
    (void)SetCommState(handle_, &dcb);
    return Fail(error, ERROR_INVALID_PARAMETER);
  }
  COMMTIMEOUTS timeouts = PortTimeouts(baud);
  if (!SetCommTimeouts(handle_, &timeouts)) return FailLast(error);
  return 0;
}

int Win32Serial::ReadWithin(char* buf, size_t n, int* error) {
  DWORD got = 0;
  const DWORD want = n > MAXDWORD ? MAXDWORD : static_cast<DWORD>(n);
  if (!ReadFile(handle_, buf, want, &got, nullptr)) return FailLast(error);
  return static_cast<int>(got);
}

int Win32Serial::Read(char* buf, size_t n, int* error) {
  if (handle_ == INVALID_HANDLE_VALUE) return Fail(error, ERROR_INVALID_HANDLE);
  if (n == 0) return 0;
  size_t done = 0;
  if (hasAhead_) {
    buf[done++] = ahead_;
    hasAhead_ = false;
    if (done == n) return static_cast<int>(done);
  }
  // Only what has arrived: ask the driver first, so an empty line costs no timeout.
  DWORD errors = 0;
  COMSTAT status;
  if (!ClearCommError(handle_, &errors, &status)) {
    if (done > 0) return static_cast<int>(done);
    return FailLast(error);
  }
  if (status.cbInQue == 0) return static_cast<int>(done);
  const size_t want = n - done < status.cbInQue ? n - done : status.cbInQue;
  const int got = ReadWithin(buf + done, want, error);
  if (got < 0) return done > 0 ? static_cast<int>(done) : -1;
  return static_cast<int>(done) + got;
}

int Win32Serial::WriteSome(const char* buf, size_t n, int* error) {
  if (handle_ == INVALID_HANDLE_VALUE) return Fail(error, ERROR_INVALID_HANDLE);
  if (n == 0) return 0;
  DWORD put = 0;
  const DWORD want = n > MAXDWORD ? MAXDWORD : static_cast<DWORD>(n);
  // Returns when all is sent, or with what went out before the write timeout.
  if (!WriteFile(handle_, buf, want, &put, nullptr)) return FailLast(error);
  return static_cast<int>(put);
}

void Win32Serial::WaitReadable(int ms) {
  if (handle_ == INVALID_HANDLE_VALUE || ms <= 0 || hasAhead_) return;
  // Each read waits about a millisecond and ends the moment a byte comes in; that byte is
  // kept for the next Read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    int error = 0;
    const int got = ReadWithin(&ahead_, 1, &error);
    if (got < 0) return;  // the next Read reports it
    if (got == 1) {
      hasAhead_ = true;
      return;
    }
  } while (std::chrono::steady_clock::now() < deadline);
}

void Win32Serial::WaitWritable(int ms) {
  if (handle_ == INVALID_HANDLE_VALUE || ms <= 0) return;
  // Writes wait inside WriteFile; a write that took nothing met a held line.
  Sleep(static_cast<DWORD>(ms));
}

int Win32Serial::Escape(int mask, DWORD dtr, DWORD rts, int* error) {
  if (handle_ == INVALID_HANDLE_VALUE) return Fail(error, ERROR_INVALID_HANDLE);
  if ((mask & LINE_DTR) && !EscapeCommFunction(handle_, dtr)) return FailLast(error);
  if ((mask & LINE_RTS) && !EscapeCommFunction(handle_, rts)) return FailLast(error);
  return 0;
}

int Win32Serial::SetLineState(int mask, int* error) {
  return Escape(mask, SETDTR, SETRTS, error);
}

int Win32Serial::ClrLineState(int mask, int* error) {
  return Escape(mask, CLRDTR, CLRRTS, error);
}

int Win32Serial::GetLineState(int* error) {
  if (handle_ == INVALID_HANDLE_VALUE) return Fail(error, ERROR_INVALID_HANDLE);
  DWORD status = 0;
  if (!GetCommModemStatus(handle_, &status)) return FailLast(error);
  return ModemStatusToLineState(status);
}

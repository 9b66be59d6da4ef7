// The serial backend over a POSIX terminal device (termios, TIOCM* modem lines).
#pragma once

#include <termios.h>

#include "serial/SerialPort.h"

// The termios speed of one of the layer's rates; false for any other rate.
bool SpeedFor(int baud, speed_t* speed);
// The rate of a termios speed; 0 for one the layer does not use.
int BaudFor(speed_t speed);

// Turns t into a raw line with the given settings (no echo, no signals, no translation, reads
// returning at once); false when the settings name something the line cannot have.
bool RawTermios(const LineSettings& settings, termios* t);

class PosixSerial : public SerialBackend {
 public:
  PosixSerial() = default;
  ~PosixSerial() override;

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
  int ModemBits(int request, int mask, int* error);

  int fd_ = -1;
};

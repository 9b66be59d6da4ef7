// The instrument search: one probe thread per candidate port, watching for the power-on
// handshake on RTS/CTS.
#pragma once

#include <string>
#include <vector>

struct PortConnection {
  std::string port;  // any name the candidate list can produce
  int baud = 0;      // always 9600 after a find
};

// The process-wide record of the last find.
extern PortConnection portConnection;

// VX3FLASH_PORTS (comma-separated, at most 32) when set and not empty; else "com1".."com8",
// and on Linux the USB serial devices /dev/ttyUSB0..7 and /dev/ttyACM0..7 that exist.
std::vector<std::string> CandidatePortNames();
// The candidates that can be opened now, in order.
std::vector<std::string> ListSerialPorts();
// 1 and the record filled when the instrument answered; 0 otherwise (record unchanged).
int SearchInstrument(PortConnection& result, std::string& portText);

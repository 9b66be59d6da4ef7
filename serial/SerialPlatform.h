// What differs between the operating systems below the port facade: device names, the
// system backend and the error numbers the facade reports itself. One *_posix.cpp and one
// *_win32.cpp define these.
#pragma once

#include <memory>
#include <string>

#include "serial/SerialPort.h"

// The device a port name opens on this system: "com1".."com8" map to the first eight serial
// devices, a device path is used as it stands. Empty when the name is neither.
std::string SystemDeviceName(const std::string& name);

// A closed backend for the system's own serial devices.
std::unique_ptr<SerialBackend> CreateSystemBackend();

// The system's error numbers for failures the facade detects before any system call.
enum class PortFault { NotFound, NotOpen, InvalidArgument, TimedOut };
int SystemErrorFor(PortFault fault);

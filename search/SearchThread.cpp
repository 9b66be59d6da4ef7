#include "search/SearchThread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/Trace.h"
#include "serial/SerialPort.h"
#include "serial/Timer.h"
#include "transfer/Timing.h"

namespace {

// The two RTS failures inside phase 2 go to standard error, not to the trace.
void ReportLineError(const char* message, int error) {
  std::fprintf(stderr, "%s: %s\n", message, std::strerror(error));
}

int ErrorOf(const SerialPort& port) {
  return port.LastError() != 0 ? port.LastError() : errno;
}

}  // namespace

SearchThread::SearchThread(const char* portName) : portName_(portName) {
  SetArgument(&portName_);
}

SearchThread::~SearchThread() {
  // Run reads our members: the thread must be gone before they are.
  if (!IsStopRequested()) Wait();
}

int SearchThread::Run(void* argument) {
  const char* name = *static_cast<const char* const*>(argument);
  DebugPrint(4, "start thread for %s\n", name);

  SerialPort port;
  LineSettings settings;
  settings.baudRate = 9600;
  settings.parity = PARITY_NONE;
  settings.dataBits = 8;
  settings.stopBits = 1;
  settings.rtsCts = false;
  settings.xonXoff = false;
  if (port.Open(name, &settings) < 0) {
    DebugPrint(3, "open error on %s\n", name);
    return 0;
  }
  if (port.SetLineState(LINE_RTS) < 0) {
    DebugPrint(3, "set RTS error on %s\n", name);
    return 0;
  }

  // One window bounds both phases; destroyed (cancelled) before the port closes.
  std::atomic<int> expired{0};
  OneShotTimer window(Timing().probeWindowMs.load(), expired);

  // Phase 1: count CTS on-phases; the fifth one ends the phase.
  int onCount = 0;
  int offCount = 0;
  int toggles = 0;
  while (!expired.load()) {
    const int flags = port.GetLineState();
    SleepMs(1);
    DebugPrint(3, "flags: %0x\n", static_cast<unsigned>(flags));
    if (flags < 0) {
      DebugPrint(3, "error in __LINE__\n");
      return 0;
    }
    if (flags & LINE_CTS) {
      if (onCount == offCount) ++onCount;
    } else {
      if (onCount > offCount) ++offCount;
    }
    if (onCount > 4) {
      toggles = onCount;
      break;
    }
  }
  DebugPrint(1, "%s toggled CTS %i\n", name, toggles);
  if (static_cast<uint32_t>(toggles) <= minToggles) {
    DebugPrint(1, "cts toggle timeout on %s (count: %i\n", name, toggles);
    return 0;
  }

  // Phase 2: RTS follows CTS inverted until the instrument sends a byte.
  char buffer[8];
  port.Read(buffer, sizeof buffer);  // stale bytes, at most one buffer full
  if (port.SetLineState(LINE_RTS) < 0) {
    DebugPrint(3, "error during SetLineState(RTS)\n");
    return 0;
  }
  bool released = false;
  bool answered = false;
  while (!expired.load()) {
    const int flags = port.GetLineState();
    if (flags < 0) {
      DebugPrint(3, "error during GetLineState()\n");
      return 0;
    }
    if ((flags & LINE_CTS) && !released) {
      if (port.ClrLineState(LINE_RTS) < 0) {
        ReportLineError("error during ClrLineState(RTS)\n", ErrorOf(port));
        return 0;
      }
      released = true;
      DebugPrint(1, "-");
    }
    if (!(flags & LINE_CTS) && released) {
      if (port.SetLineState(LINE_RTS) < 0) {
        ReportLineError("error during SetLineState(RTS)\n", ErrorOf(port));
        return 0;
      }
      released = false;
      DebugPrint(1, "_");
    }
    if (port.Read(buffer, sizeof buffer) > 0) {
      answered = true;
      break;
    }
  }
  if (answered) {
    port.ClrLineState(LINE_RTS);
    SleepMs(static_cast<int>(settleDelay));
    port.Close();
    foundPort_.store(name, std::memory_order_release);
  }
  return 0;
}

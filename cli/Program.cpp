#include "cli/Program.h"

#include <cstdio>
#include <string>

#include "app/Globals.h"
#include "app/Language.h"
#include "app/Trace.h"
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/Messages.h"
#include "cli/PortHint.h"
#include "cli/ProgressPrinter.h"
#include "search/SearchInstrument.h"
#include "serial/SerialPort.h"
#include "sim/Instrument.h"
#include "transfer/TransferResult.h"
#include "transfer/UpdateThread.h"

namespace {

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vx3flash-cli: %s\n%s\n", message.c_str(), CliUsageLine().c_str());
  return EXIT_USAGE;
}

// The device a port name opens, for messages: "com1" is /dev/ttyS0 on Linux.
std::string DeviceOf(const std::string& port) {
  std::string device;
  CreateSerialBackend(port, &device);
  return device.empty() ? port : device;
}

// The system's reason why port could not be opened, and on Linux the group to join.
void ExplainPortError(const std::string& port, int error) {
  const std::string device = DeviceOf(port);
  std::fprintf(stderr, "%s: %s\n", device.c_str(), SystemErrorText(error).c_str());
  const std::string hint = PermissionHint(device, error);
  if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
}

// After a failed search on a named port: say why when the port does not even open.
void ExplainUnopenablePort(const std::string& port) {
  if (port.empty()) return;
  SerialPort probe;
  if (probe.Open(port.c_str()) == 0) return;
  ExplainPortError(port, probe.LastError());
}

// 1 and portConnection filled when the instrument answered.
int Search(const CliOptions& options) {
  std::string portText = options.port;
  return SearchInstrument(portConnection, portText);
}

int ListPorts() {
  for (const std::string& name : ListSerialPorts()) std::printf("%s\n", name.c_str());
  return 0;
}

int ScanOnly(const CliOptions& options) {
  if (!options.quiet) {
    std::fprintf(stderr, "%s\n", AutoscanText());
  }
  if (Search(options) != 1) {
    std::fprintf(stderr, "%s\n", AutoscanFailsText());
    ExplainUnopenablePort(options.port);
    return EXIT_NOT_FOUND;
  }
  std::printf("%s\n", portConnection.port.c_str());
  return 0;
}

void PrintOutcome(int result) {
  const std::string text = OutcomeText(result);
  if (result == Ok) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  } else if (!text.empty()) {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

int RunUpdate(const CliOptions& options, const std::string& port, const std::string& portText) {
  const bool terminal = IsTerminal(stdout);
  ProgressPrinter printer(stdout, terminal, terminal ? TerminalColumns() : 80);
  printer.SetPortText(portText);
  UpdateThread thread(options.quiet ? nullptr : &printer, options.file, port, options.baud);
  printer.SetProgressSource([&thread] { return thread.GetProgress(); });

  InstallStopHandlers();
  if (StartWithoutStopSignals(thread) < 0) {
    std::fprintf(stderr, "vx3flash-cli: cannot start the transfer thread\n");
    PrintOutcome(TransferFailed);
    return TransferFailed;
  }
  bool stopped = false;
  while (!thread.IsFinished()) {
    if (WaitForStopSignal(40)) {
      // As the main window's exit button: ask the worker to stop and wait for it. The worker
      // stops between two blocks, so this takes at most one reply time limit (the erase's, when
      // the signal came during the erase).
      stopped = true;
      if (!options.quiet) printer.EndLine();
      std::fprintf(stderr, "%s\n", StoppingText());
      thread.Wait();
      break;
    }
    if (!options.quiet) printer.Update(thread.GetProgress());
  }
  if (!options.quiet) printer.Finish(thread.GetProgress());

  const int result = thread.GetResult();
  PrintOutcome(result);
  if (result == PortOpenFailed) ExplainPortError(port, thread.PortError());
  if (stopped && result != Ok) std::fprintf(stderr, "%s\n", StoppedWarningText());
  return result;
}

}  // namespace

int CliMain(int argc, const char* const* argv) {
  DetectLanguage();
  sim::RegisterSimPort();

  const CliOptions options = ParseCliArguments(argc, argv);
  switch (options.action) {
    case CliAction::Help:
      std::fputs(cliHelpText, stdout);
      return 0;
    case CliAction::Version:
      std::printf("%s %s\n", VX3FLASH_NAME, VX3FLASH_VERSION);
      return 0;
    case CliAction::UsageError:
      return UsageError(options.error);
    default:
      break;
  }
  SetDebugLevel(options.debugLevel);
  // The console's trace goes where its help says, also where the default is the debugger.
  SetTraceWriter([](const char* text) { std::fputs(text, stderr); });
  if (options.action == CliAction::List) return ListPorts();
  if (options.action == CliAction::Scan) return ScanOnly(options);

  const std::string fileError = CheckUpdateFile(options.file);
  if (!fileError.empty()) return UsageError(fileError);

  std::string port = options.port;
  std::string portText = port;
  if (!options.noSearch) {
    if (!options.quiet) std::printf("%s\n", AutoscanText());
    std::fflush(stdout);
    if (Search(options) != 1) {
      std::fprintf(stderr, "%s\n", AutoscanFailsText());
      ExplainUnopenablePort(options.port);
      return EXIT_NOT_FOUND;
    }
    port = portConnection.port;
    portText = port + " " + std::to_string(portConnection.baud) + " 8N1";
    if (!options.quiet) std::printf("%s: %s\n", AutoscanFoundText(), portText.c_str());
  }
  return RunUpdate(options, port, portText);
}

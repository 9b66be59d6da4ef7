/*
 * Runs the start-up logic, then creates the main window and starts its sequence; on exit it frees
 * the current transfer.
 */
#include "app/gui/MyApp.h"

#include <cstdio>
#include <cstdlib>

#include "app/Globals.h"
#include "app/Startup.h"
#include "sim/Instrument.h"
#include "ui/MyFrame.h"

bool MyApp::OnInit() {
  // "sim" is reachable only when named, for example VX3FLASH_PORTS=sim.
  sim::RegisterSimPort();
  const int status = RunStartup(argc, argv, stdout, stderr);
  // A status of 0 or more ends the process here, before a window is created.
  if (status >= 0) {
    std::fflush(stdout);
    std::exit(status);
  }
  const wxString title = wxString(VX3FLASH_NAME " ") + VX3FLASH_VERSION;
  auto* frame = new MyFrame(title, wxPoint(0, 0), wxSize(300, 120));
  frame->Show(true);
  SetTopWindow(frame);
  frame->RunSequence();
  return true;
}

int MyApp::OnExit() {
  delete currentTransfer;
  currentTransfer = nullptr;
  return 1;
}

// The control of one update run: file, search, transfer, polling, outcome.
#include <new>

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/Globals.h"
#include "app/Language.h"
#include "app/Trace.h"
#include "serial/Timer.h"
#include "settings/dlgSettings.h"
#include "transfer/ResultMessages.h"
#include "ui/MyFrame.h"
#include "ui/StatusEvents.h"
#include "ui/UpdateFile.h"

namespace {

wxString Text(const char* english, const char* german) {
  return wxString::FromUTF8(Tr(english, german));
}

}  // namespace

// Enters at the current state and falls through the remaining steps, so one press of Start can
// settle the file, search and transfer. A failed or cancelled step breaks off, and a later start
// tries again from the state reached. During RUN_TRANSFERRING nothing is started.
void MyFrame::RunSequence() {
  switch (runState) {
    case RUN_NO_FILE:
      if (!SettleUpdateFile()) break;
      [[fallthrough]];
    case RUN_FILE_CHOSEN:
      if (!ConnectInstrument()) break;
      [[fallthrough]];
    case RUN_CONNECTED:
      StartTransfer(updateFile, wxString::FromUTF8(portConnection.port));
      runState = RUN_TRANSFERRING;
      break;
    default:
      break;
  }
  UpdateButtons();
}

// Tries the current directory first and asks the user only when that yields no path. updateFile
// and the label change only when there is one.
bool MyFrame::SettleUpdateFile() {
  stateText = "select an update file";
  wxString path = FindUpdateFile();
  // A file found here leaves RUN_NO_FILE, so that a later start repeats the search.
  if (path.empty() && ChooseUpdateFile(path)) runState = RUN_FILE_CHOSEN;
  if (path.empty()) return false;
  fileNameButton->SetLabel(FileNameLabel(path));
  updateFile = path;
  return true;
}

bool MyFrame::ConnectInstrument() {
  stateText = Text("autoscan connection", "Automatische Erkennung");
  dlgScan dialog(this, Text("autoscan powermeter", "Suche Instrument"), wxDefaultPosition,
                 wxSize(200, 150), wxDEFAULT_DIALOG_STYLE, portConnection, portName.utf8_string());
  dialog.SetSearchFunction(searchFunction);
  ++modalDepth;
  const int answer = dialog.ShowModal();
  --modalDepth;
  // On failure runState is left as it was, so the next start searches again.
  if (answer != wxID_OK) {
    stateText = Text("autoscan fails", "Verbindung fehlgeschlagen");
    return false;
  }
  stateText = Text("autoscan connection OK", "Verbindung erfolgreich");
  runState = RUN_CONNECTED;
  // A port COM3 at 9600 gives "COM3 9600 8N1".
  portText = wxString::Format("%s %li 8N1", wxString::FromUTF8(portConnection.port),
                              static_cast<long>(portConnection.baud));
  return true;
}

void MyFrame::StartTransfer(const wxString& file, const wxString& device) {
  // The old worker goes first: its destructor closes the port, which the new one may have to open.
  // Deleting null does nothing.
  delete currentTransfer;
  currentTransfer = nullptr;
  DebugPrint(4, "restart ticker\n");
  DebugPrint(4, "restart thread\n");
  currentTransfer = new (std::nothrow) UpdateThread(
      &StatusEvents(), file.utf8_string(), device.utf8_string(), static_cast<int>(maxBaudRate));
  if (currentTransfer == nullptr) {
    wxLogError("Can't allocate memory for tranfer thread check");
    return;
  }
  currentTransfer->Start();
}

void MyFrame::StopTransfer() {
  // Blocks the GUI thread until the worker has ended; the object stays, so that PollTransfer can
  // still fetch the result.
  if (currentTransfer != nullptr) currentTransfer->Wait();
}

// Returns 1 while the worker runs, 2 for success, the negated result for a failure (ChecksumFailed
// comes as -11) and otherwise 0. Success deletes the worker and is therefore reported once; a
// failed worker is kept and polls the same again, which is why the callers set outcomeShown.
int MyFrame::PollTransfer() {
  if (currentTransfer == nullptr) return 0;
  loadPercent = currentTransfer->GetProgress();
  if (currentTransfer->IsRunning()) return 1;
  if (!currentTransfer->IsFinished()) return 0;
  const int result = currentTransfer->GetResult();
  if (result != 0) return -result;
  delete currentTransfer;
  currentTransfer = nullptr;
  return 2;
}

int MyFrame::ShowBox(const wxString& text, long style) {
  wxMessageDialog box(this, text, wxEmptyString, style);
  ++modalDepth;
  const int answer = box.ShowModal();
  --modalDepth;
  return answer;
}

bool MyFrame::ShowTransferError(int code) {
  const int result = code < 0 ? -code : code;
  if (result == 10) return false;  // the transfer is started again
  // Success is not an error: it has its own box without the error icon.
  const char* text = result != 0 ? ResultMessage(result) : nullptr;
  if (text != nullptr) ShowBox(wxString::FromUTF8(text), wxOK | wxICON_HAND);
  return true;
}

void MyFrame::ShowSuccess() {
  ShowBox(wxString::FromUTF8(ResultMessage(0)), wxOK);
}

void MyFrame::DestroyOnce() {
  // Destroy deletes a frame later, not at once, so events can still arrive: the flags silence
  // OnIdle and prevent a second Destroy.
  outcomeShown = true;
  if (destroying) return;
  destroying = true;
  Destroy();
}

void MyFrame::HandleTransferOutcome(int polled) {
  if (polled < 0 || polled == 2) DebugPrint(4, "transfer result %i\n", polled < 0 ? -polled : 0);
  if (polled < 0) {
    outcomeShown = true;
    if (ShowTransferError(polled)) {
      DestroyOnce();
    } else {
      // The new transfer must be able to report its own outcome. RUN_CONNECTED repeats only the
      // transfer, without file choice or search.
      outcomeShown = false;
      runState = RUN_CONNECTED;
      RunSequence();
    }
  } else if (polled == 2) {
    outcomeShown = true;
    ShowSuccess();
    DestroyOnce();
  }
}

void MyFrame::OnIdle(wxIdleEvent& event) {
  if (modalDepth > 0 || outcomeShown) {
    // Inside one of our boxes (its loop brings us here) or after the outcome: repaint only.
    if (currentTransfer != nullptr) loadPercent = currentTransfer->GetProgress();
    display->Refresh(false);
    return;
  }
  HandleTransferOutcome(PollTransfer());
  display->Refresh(false);
  // Limits how often the polling runs; RequestMore then asks for another idle event, without which
  // polling would wait for the next event from elsewhere.
  SleepMs(priority.load());
  event.RequestMore();
}

void MyFrame::OnStatus(wxCommandEvent& event) {
  const wxString text = event.GetString();
  if (text.empty()) return;
  const wxString value = text.Mid(1);
  // The first character selects the field and is cut off: "3Erase flash memory" lands in stateText
  // as "Erase flash memory".
  switch (static_cast<wxChar>(text[0])) {
    case '0':
      portText = value;
      break;
    case '2':
      remainTimeText = value;
      break;
    default:
      stateText = value;
      break;
  }
}

void MyFrame::OnStart(wxCommandEvent&) {
  RunSequence();
}

void MyFrame::OnPreferences(wxCommandEvent&) {
  dlgSettings dialog(this, Text("transfer settings", "Übertragungs Einstellungen"),
                     wxDefaultPosition, wxSize(200, 150));
  dialog.SetMaxBaudRate(maxBaudRate);
  ++modalDepth;
  const int answer = dialog.ShowModal();
  --modalDepth;
  if (answer != wxID_OK) return;
  // The rate is used by the next transfer and the port name by the next search, which going back
  // to RUN_FILE_CHOSEN brings about.
  maxBaudRate = dialog.GetMaxBaudRate();
  portName = dialog.GetPortName();
  // Without a file the run has to settle one first, not search and fail on an empty name.
  if (!updateFile.empty()) runState = RUN_FILE_CHOSEN;
  RunSequence();
}

void MyFrame::OnExitButton(wxCommandEvent&) {
  int polled = PollTransfer();
  const bool wasRunning = polled == 1;
  if (wasRunning) {
    const int answer = ShowBox(
        Text("CAUTION! Program update in progress!\nPress OK will stop the data transfer and\n"
             "leaves the powermeter invalid!\nReally stop it?",
             "ACHTUNG! Update Vorgang läuft noch!\nMit JA wird der Vorgang abgebrochen\nund MUSS "
             "wiederholt werden, um ein\neinwandfreies Funktionieren des Geräts\nzu "
             "gewährleisten!\nWirklich abbrechen?"),
        wxYES_NO | wxNO_DEFAULT | wxICON_HAND);
    if (answer != wxID_YES) return;
    StopTransfer();
    // Polled again, as the transfer may have ended with success or failure while the question was
    // open.
    polled = PollTransfer();
  }
  // What the window's last poll reports: the stopped (or failed) transfer's box, once.
  if (!outcomeShown) {
    if (polled < 0) {
      outcomeShown = true;
      ShowTransferError(polled);
    } else if (polled == 2 && wasRunning) {
      outcomeShown = true;
      ShowSuccess();
    }
  }
  DestroyOnce();
}

void MyFrame::OnClose(wxCloseEvent& event) {
  // A transfer that still runs ends without a word; one that failed unseen is still reported.
  if (!outcomeShown) {
    const int polled = PollTransfer();
    if (polled < 0) {
      outcomeShown = true;
      ShowTransferError(polled);
    }
  }
  // Set in any case, so that neither OnIdle nor DestroyOnce acts on the window again; Skip lets
  // the default handler destroy it.
  outcomeShown = true;
  destroying = true;
  event.Skip();
}

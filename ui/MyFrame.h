// The main window: the status panel over a row of five buttons, and the control of one
// update run (file, search, transfer, outcome).
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/frame.h>

#include "search/gui/dlgScan.h"
#include "transfer/UpdateThread.h"
#include "ui/Display.h"
#include "ui/Ids.h"

// The worker of the current transfer; the window creates and deletes it, MyApp::OnExit
// deletes one that is left.
extern UpdateThread* currentTransfer;

class MyFrame : public wxFrame {
 public:
  MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
  ~MyFrame() override;

  void SetUpdateFile(const wxString& path);
  bool ChooseUpdateFile(wxString& path);
  wxString FindUpdateFile();
  void UpdateButtons();

  void RunSequence();
  void StartTransfer(const wxString& file, const wxString& device);
  void StopTransfer();
  int PollTransfer();
  bool ShowTransferError(int code);
  // What an idle pass does with PollTransfer's value: the outcome's box, then the end or
  // (result 10) a new transfer.
  void HandleTransferOutcome(int polled);

  // The fields below are the panel's values, the transfer settings and the run's state; the
  // panel holds references to the first four.
  wxString updateFile;
  wxString portText;
  wxString stateText;
  wxString remainTimeText;
  int loadPercent;
  long maxBaudRate;
  wxString portName;
  Display* display;
  wxButton* fileNameButton;
  wxBitmapButton* exitButton;
  wxBitmapButton* startButton;
  wxBitmapButton* selectFileButton;
  wxBitmapButton* preferencesButton;
  wxBitmap startPicture;
  wxBitmap selectFilePicture;
  wxBitmap preferencesPicture;
  wxBitmap exitPicture;
  int runState;
  // The search the scan dialog runs; SearchInstrument unless a test installs another.
  SearchFunction searchFunction;

 private:
  void OnSelectFile(wxCommandEvent& event);
  void OnStart(wxCommandEvent& event);
  void OnPreferences(wxCommandEvent& event);
  void OnExitButton(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnStatus(wxCommandEvent& event);
  void OnIdle(wxIdleEvent& event);

  bool SettleUpdateFile();
  bool ConnectInstrument();
  int RunFileDialog(wxString& path);
  int ShowBox(const wxString& text, long style);
  void ShowSuccess();
  void DestroyOnce();

  // Our own modal dialogs run event loops that re-enter OnIdle; it then only repaints.
  int modalDepth = 0;
  // The transfer's outcome has been shown (or the window is closing): never show it again.
  bool outcomeShown = false;
  bool destroying = false;

  wxDECLARE_EVENT_TABLE();
};

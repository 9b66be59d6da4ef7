/*
 * Builds the main window and looks after the choice of the update file. The constructor creates
 * the status panel and the button row, attaches the window to the status sink and takes over a
 * file from the command line; the destructor detaches it. Other file paths come from the dialog or
 * the current directory, and runState records how far the run has got.
 */
#include "ui/MyFrame.h"

#include <cstdio>

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/sizer.h>

#include "app/Globals.h"
#include "app/Language.h"
#include "res/Pictures.h"
#include "ui/StatusEvents.h"
#include "ui/UpdateFile.h"

UpdateThread* currentTransfer = nullptr;

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame) EVT_BUTTON(ID_SELECT_FILE, MyFrame::OnSelectFile)
    EVT_BUTTON(ID_START, MyFrame::OnStart) EVT_BUTTON(ID_PREFERENCES, MyFrame::OnPreferences)
        EVT_BUTTON(ID_EXIT, MyFrame::OnExitButton) EVT_CLOSE(MyFrame::OnClose)
            EVT_MENU(ID_STATUS, MyFrame::OnStatus) EVT_IDLE(MyFrame::OnIdle) wxEND_EVENT_TABLE()
// Without the old trailing "|", which the toolkit now rejects. GTK matches patterns with
// regard to letter case, Windows without: name the usual spellings there.
#ifdef __WXMSW__
#define BIN_PATTERNS "*.BIN"
#else
#define BIN_PATTERNS "*.BIN;*.bin;*.Bin"
#endif

                namespace {
  // The texts are UTF-8 in the source, so the conversion does not depend on the locale.
  wxString Text(const char* english, const char* german) {
    return wxString::FromUTF8(Tr(english, german));
  }

  wxBitmapButton* PictureButton(wxWindow * parent, int id, const wxBitmap& picture,
                                const wxString& tip) {
    // The parent window deletes the button.
    auto* button =
        new wxBitmapButton(parent, id, picture, wxDefaultPosition, wxSize(30, 30), wxBU_AUTODRAW);
    button->SetToolTip(tip);
    return button;
  }

}  // namespace

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE) {
#ifdef __WXMSW__
  SetIcon(wxIcon("vx3flash", wxBITMAP_TYPE_ICO_RESOURCE));
#else
  SetIcon(wxIcon(ProgramIconXpm()));
#endif
  portText = "------";
  loadPercent = 0;
  maxBaudRate = 115200;
  // Needed before the constructor ends, as SetUpdateFile advances only from this state.
  runState = RUN_NO_FILE;
  searchFunction = SearchInstrument;
  startPicture = wxBitmap(StartXpm());
  selectFilePicture = wxBitmap(SelectFileXpm());
  preferencesPicture = wxBitmap(PreferencesXpm());
  exitPicture = wxBitmap(ExitXpm());

  display = new Display(this, wxID_ANY, wxPoint(0, 0), wxSize(280, 70), portText, remainTimeText,
                        stateText, loadPercent);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(display, 1, wxEXPAND | wxALL, 0);

  auto* row = new wxFlexGridSizer(5, 0, 0);
  // Columns count from 0: column 3 holds the file name button, which takes the spare width.
  row->AddGrowableCol(3, 0);
  exitButton = PictureButton(this, ID_EXIT, exitPicture, Text("Exit Program", "Beende Programm"));
  row->Add(exitButton, 0, 0, 0);
  preferencesButton =
      PictureButton(this, ID_PREFERENCES, preferencesPicture, Text("Preferences", "Einstellungen"));
  row->Add(preferencesButton, 0, 0, 0);
  startButton =
      PictureButton(this, ID_START, startPicture,
                    Text("Starts the updating process", "Startet die Programm Übertragung"));
  row->Add(startButton, 0, 0, 0);
  // Serves as a label: the event table has no entry for its id.
  fileNameButton =
      new wxButton(this, ID_FILE_NAME, wxEmptyString, wxDefaultPosition, wxSize(150, 30), 0);
  fileNameButton->SetLabel(Text("choose a file -->", "Dateiauswahl -->"));
  fileNameButton->SetToolTip(
      Text("shows the selected update file", "Anzeige der ausgewählen Update Datei"));
  row->Add(fileNameButton, 0, wxEXPAND | wxALL, 0);
  selectFileButton =
      PictureButton(this, ID_SELECT_FILE, selectFilePicture,
                    Text("Selecting an update mot file", "Auswahl der Update Datei"));
  row->Add(selectFileButton, 0, wxEXPAND | wxALL, 0);
  top->Add(row, 0, wxEXPAND | wxALL, 0);

  SetAutoLayout(true);
  SetSizer(top);
  top->Fit(this);
  top->SetSizeHints(this);

  StatusEvents().Attach(this);
  // Comes last, because SetUpdateFile writes the label of fileNameButton.
  if (!commandLineFile.empty()) SetUpdateFile(wxString::FromUTF8(commandLineFile));
}

MyFrame::~MyFrame() {
  // The worker may outlive the window (MyApp::OnExit deletes it): it must not post to us.
  StatusEvents().Detach(this);
}

void MyFrame::SetUpdateFile(const wxString& path) {
  if (path.empty()) return;
  updateFile = path;
  fileNameButton->SetLabel(FileNameLabel(path));
  // Only the first state advances; choosing another file does not set a later state back.
  if (runState == RUN_NO_FILE) runState = RUN_FILE_CHOSEN;
}

int MyFrame::RunFileDialog(wxString& path) {
  wxFileDialog dialog(this, Text("Open file dialog", "Dateiauswahl Dialog"), wxEmptyString,
                      wxEmptyString,
                      Text("BIN files (*.BIN)|" BIN_PATTERNS, "BIN Dateien (*.BIN)|" BIN_PATTERNS),
                      0, wxDefaultPosition);
  // The dialog runs its own event loop; the count keeps OnIdle from reporting an outcome on top of
  // it.
  ++modalDepth;
  const int answer = dialog.ShowModal();
  --modalDepth;
  // path stays as it was when the user cancels.
  if (answer == wxID_OK) path = dialog.GetPath();
  return answer;
}

void MyFrame::OnSelectFile(wxCommandEvent&) {
  wxString path;
  if (RunFileDialog(path) == wxID_OK) SetUpdateFile(path);
}

// Leaves updateFile and the label alone; SettleUpdateFile takes over the path.
bool MyFrame::ChooseUpdateFile(wxString& path) {
  return RunFileDialog(path) == wxID_OK;
}

// Searches the current directory of the process; an empty result makes SettleUpdateFile open the
// dialog.
wxString MyFrame::FindUpdateFile() {
  return wxString::FromUTF8(PickUpdateFile(ListDirectoryFiles("."), stdout));
}

void MyFrame::UpdateButtons() {
  switch (runState) {
    case RUN_NO_FILE:
    case RUN_FILE_CHOSEN:
    case RUN_CONNECTED:
      // Start is usable without a file or a connection, since RunSequence obtains what is missing.
      startButton->Enable();
      break;
    case RUN_TRANSFERRING:
      // Exit stays enabled, so that the user can still ask to stop a running transfer.
      preferencesButton->Disable();
      startButton->Disable();
      selectFileButton->Disable();
      break;
    default:
      break;
  }
}

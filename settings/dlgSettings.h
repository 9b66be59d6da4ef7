// The transfer settings: a fixed port instead of the search, and the maximum baud rate.
#pragma once

#include <wx/dialog.h>
#include <wx/sizer.h>

enum SettingsId {
  ID_SETTINGS_HINT = 10000,
  ID_SETTINGS_LINE = 10001,
  ID_PORT_LABEL = 10002,
  ID_PORT_SELECTOR = 10003,
  ID_BAUD_LABEL = 10004,
  ID_BAUD_CHOICE = 10005,
};

class dlgSettings : public wxDialog {
 public:
  dlgSettings(wxWindow* parent, const wxString& title, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  ~dlgSettings() override;

  void SetMaxBaudRate(long rate);
  long GetMaxBaudRate() const { return maxBaudRate; }
  // The selected port, empty when none is selected.
  wxString GetPortName() const;

 private:
  void OnBaudRateChoice(wxCommandEvent& event);

  long maxBaudRate = 0;

  wxDECLARE_EVENT_TABLE();
};

// Creates the separators, the baud list, the buttons and the sizers around the dialog's
// hint, labels and port selector; returns the top sizer.
wxSizer* LayoutSettingsDialog(wxWindow* dialog, bool fit, bool setSizer);

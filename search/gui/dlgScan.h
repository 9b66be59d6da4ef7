// The scan dialog: tells the user how to connect the instrument and runs the search on Scan.
#pragma once

#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "search/SearchInstrument.h"

enum { ID_SCAN = 5000 };

using SearchFunction = int (*)(PortConnection& result, std::string& portText);

class dlgScan : public wxDialog {
 public:
  dlgScan(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
          long style, PortConnection& result, const std::string& port);
  ~dlgScan() override;

  void SetSearchFunction(SearchFunction function);
  // One search as the Scan button runs it, without ending the modal run; true when found.
  bool Scan();

  wxButton* ScanButton() const { return scanButton; }
  wxString InstructionText() const { return instruction->GetLabel(); }

 private:
  void OnScan(wxCommandEvent& event);

  PortConnection& result;
  std::string port;
  SearchFunction search = nullptr;
  wxButton* scanButton;
  wxStaticText* instruction;

  wxDECLARE_EVENT_TABLE();
};

/*
 * Builds a modal dialog whose Scan button runs a search function supplied from outside. The
 * constructor words the title and the instruction for one named port or, with an empty name, for a
 * scan of several, and leaves the button disabled. SetSearchFunction must be called before the
 * user can scan. A find fills the caller's record and closes the dialog with wxID_OK; a miss
 * leaves it open for another try.
 */
#include "search/gui/dlgScan.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include "app/Language.h"

wxBEGIN_EVENT_TABLE(dlgScan, wxDialog) EVT_BUTTON(ID_SCAN, dlgScan::OnScan) wxEND_EVENT_TABLE()

    namespace {
  wxString Text(const char* english, const char* german) {
    return wxString::FromUTF8(Tr(english, german));
  }

}  // namespace

// result is kept as a reference, so the caller's record must outlive the dialog; port is copied.
dlgScan::dlgScan(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
                 long /*style: always the default*/, PortConnection& result,
                 const std::string& port)
    : wxDialog(parent, wxID_ANY, title, pos, size, wxDEFAULT_DIALOG_STYLE),
      result(result),
      port(port) {
  const wxString portName = wxString::FromUTF8(port);
  wxString place;
  if (port.empty()) {
    SetTitle(Text("Autoscan Powermeter", "Suche Instrument"));
    place = Text("a serial port", "einem seriellen Anschluß");
  } else {
    SetTitle(wxString::Format(Text("Powermeter at %s", "Instrument an %s"), portName));
    place = portName;
  }
  // Both translations need exactly one %s, because place is the only argument formatted into them.
  const wxString format = Text(
      "Link the power meter Service connector with\n%s of your pc. Use a standard 1:1\n"
      "serial cable.\nPRESS the SCAN Button and SWITCH ON\nthe power meter for setting the "
      "connection\nautomatically.",
      "Verbinden Sie die Service Buchse des Geräts\nmit %s Ihres PC's.\nBenutzen Sie ein "
      "serielles 1:1 Standard Kabel.\nDRÜCKEN Sie den SUCHEN Knopf, danach SCHALTEN\nSie das "
      "Gerät ein, um die Verbindung\nautomatisch aufzubauen.");
  const wxString text = wxString::Format(format, place);

  auto* top = new wxBoxSizer(wxVERTICAL);
  instruction =
      new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  top->Add(instruction, 0, wxEXPAND | wxALL, 15);
  top->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(270, -1)), 0,
           wxALIGN_CENTER | wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  scanButton = new wxButton(this, ID_SCAN, Text("Scan", "Suche"));
  scanButton->SetDefault();
  buttons->Add(scanButton, 0, wxALIGN_CENTER | wxALL, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, Text("Cancel", "Abbrechen")), 0,
               wxALIGN_CENTER | wxALL, 5);
  top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

  SetAutoLayout(true);
  SetSizer(top);
  // The dialog shrinks or grows to its contents here, whatever size was passed in, and the next
  // call makes that the smallest size the user can drag it to.
  top->Fit(this);
  top->SetSizeHints(this);

  scanButton->Disable();
}

dlgScan::~dlgScan() = default;

void dlgScan::SetSearchFunction(SearchFunction function) {
  search = function;
  scanButton->Enable();
}

// Runs the search synchronously: the dialog handles no events until it returns. The button is
// enabled again after a hit as well as a miss, so a further scan is possible either way.
bool dlgScan::Scan() {
  if (search == nullptr) return false;
  scanButton->Disable();
  const bool found = search(result, port) != 0;
  if (!found) scanButton->SetLabel(Text("Scan Again", "Suche neu"));
  scanButton->Enable();
  return found;
}

void dlgScan::OnScan(wxCommandEvent&) {
  if (Scan()) EndModal(wxID_OK);
}

/*
 * Builds the settings dialog and keeps the chosen maximum baud rate. The constructor creates the
 * hint, labels and port selector, then LayoutSettingsDialog finds them by window id and adds the
 * baud list, buttons and sizers. The rate is copied into maxBaudRate on each selection, while the
 * port is read from its control when GetPortName is called.
 */
#include "settings/dlgSettings.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "app/Language.h"
#include "settings/wxPortSelector.h"

// Bound by id, so the table can name the baud list although the layout function creates it later.
wxBEGIN_EVENT_TABLE(dlgSettings, wxDialog) EVT_CHOICE(ID_BAUD_CHOICE, dlgSettings::OnBaudRateChoice)
    wxEND_EVENT_TABLE()

        namespace {
  // The German literals hold letters outside ASCII, such as ß, so this source must stay saved as
  // UTF-8 for the conversion to work.
  wxString Text(const char* english, const char* german) {
    return wxString::FromUTF8(Tr(english, german));
  }

}  // namespace

dlgSettings::dlgSettings(wxWindow* parent, const wxString& title, const wxPoint& pos,
                         const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, pos, size, wxDEFAULT_DIALOG_STYLE, "dialog") {
  new wxStaticText(this, ID_SETTINGS_HINT,
                   Text("Do not scan for instrument, use the\ngiven port instead!",
                        "Nicht suchen, sondern angegebenen\nAnschluß verwenden!"),
                   wxDefaultPosition, wxDefaultSize, 0);
  new wxStaticText(this, ID_PORT_LABEL, Text("Serial Port", "Serieller Anschluß"));
  new wxStaticText(this, ID_BAUD_LABEL, Text("Maximum Baudrate", "Maximale Baudrate"));
  new wxPortSelector(this, ID_PORT_SELECTOR, wxDefaultPosition);
  // Must follow the four controls above, which it looks up by id, and precede SetMaxBaudRate,
  // which needs the baud list it creates.
  LayoutSettingsDialog(this, true, true);
  SetMaxBaudRate(115200);
}

dlgSettings::~dlgSettings() = default;

void dlgSettings::SetMaxBaudRate(long rate) {
  // Stored directly because SetStringSelection sends no event, so OnBaudRateChoice does not run
  // for it. The list can show only a rate whose decimal text is one of its entries.
  maxBaudRate = rate;
  auto* choice = static_cast<wxChoice*>(FindWindow(ID_BAUD_CHOICE));
  choice->SetStringSelection(wxString::Format("%li", rate));
}

wxString dlgSettings::GetPortName() const {
  auto* selector = static_cast<wxChoice*>(FindWindow(ID_PORT_SELECTOR));
  return selector->GetStringSelection();
}

void dlgSettings::OnBaudRateChoice(wxCommandEvent& event) {
  long rate = 0;
  // Text that is not a whole number leaves the previous maximum in place.
  if (event.GetString().ToLong(&rate)) maxBaudRate = rate;
}

wxSizer* LayoutSettingsDialog(wxWindow* dialog, bool fit, bool setSizer) {
  // In the vertical box sizer the toolkit rejects wxALIGN_CENTER_VERTICAL as having no
  // effect there; it is left out only there, so the layout is the same.
  const int stretch = wxGROW | wxALL;
  const int stretchInGrid = wxGROW | wxALIGN_CENTER_VERTICAL | wxALL;
  const int middle = wxALIGN_CENTER_VERTICAL | wxALL;
  const int centre = wxALIGN_CENTER | wxALL;

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(dialog->FindWindow(ID_SETTINGS_HINT), 0, stretch, 5);
  top->Add(new wxStaticLine(dialog, ID_SETTINGS_LINE, wxDefaultPosition, wxSize(20, -1),
                            wxLI_HORIZONTAL),
           0, stretch, 5);

  // Two columns, filled row by row, so the order of the Add calls pairs each label with its
  // control.
  auto* grid = new wxGridSizer(2, 0, 0);
  grid->Add(dialog->FindWindow(ID_PORT_LABEL), 0, middle, 0);
  grid->Add(dialog->FindWindow(ID_PORT_SELECTOR), 0, stretchInGrid, 0);
  grid->Add(dialog->FindWindow(ID_BAUD_LABEL), 0, middle, 0);
  const wxString rates[] = {"19200", "38400", "57600", "115200"};
  grid->Add(new wxChoice(dialog, ID_BAUD_CHOICE, wxDefaultPosition, wxSize(100, -1), 4, rates, 0),
            0, stretchInGrid, 0);
  top->Add(grid, 0, centre, 10);

  // Shares its id with the first separator, so a lookup by that id cannot tell the two apart.
  top->Add(new wxStaticLine(dialog, ID_SETTINGS_LINE, wxDefaultPosition, wxSize(20, -1),
                            wxLI_HORIZONTAL),
           0, stretch, 5);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(dialog, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0);
  ok->SetDefault();
  buttons->Add(ok, 0, centre, 5);
  buttons->Add(new wxButton(dialog, wxID_CANCEL, "Cancel"), 0, centre, 5);
  top->Add(buttons, 0, centre, 0);

  // Without setSizer the returned sizer is attached to nothing and the caller must place it; fit
  // then has no effect.
  if (setSizer) {
    dialog->SetAutoLayout(true);
    dialog->SetSizer(top);
    if (fit) {
      top->Fit(dialog);
      top->SetSizeHints(dialog);
    }
  }
  return top;
}

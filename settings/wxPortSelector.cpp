/*
 * Fills a drop-down with the ports ListSerialPorts returns at construction and selects the first;
 * a port that appears later is not added.
 */
#include "settings/wxPortSelector.h"

#include "search/SearchInstrument.h"

wxPortSelector::wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& /*size*/)
    : wxChoice(parent, id, pos, wxSize(120, -1), 0, nullptr, 0, wxDefaultValidator, "choice") {
  for (const std::string& name : ListSerialPorts()) Append(wxString::FromUTF8(name));
  // With no ports nothing is selected, and dlgSettings::GetPortName returns an empty string.
  if (GetCount() > 0) SetSelection(0);
}

wxPortSelector::~wxPortSelector() = default;

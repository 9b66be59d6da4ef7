// The choice of serial ports that can be opened now, built once when the dialog opens.
#pragma once

#include <wx/choice.h>

class wxPortSelector : public wxChoice {
 public:
  // The size is not used: the control is always 120 pixels wide.
  wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
  ~wxPortSelector() override;
};

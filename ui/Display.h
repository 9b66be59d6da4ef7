// The status panel: port, load bar, remaining time and state, green on black. It owns none of
// the values; it reads the main window's fields whenever it paints.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/string.h>

class Display : public wxPanel {
 public:
  Display(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
          wxString& portText, wxString& remainTimeText, wxString& stateText, int& loadPercent);
  ~Display() override;

  void DrawTexts(wxDC& dc);
  void DrawLoadBar(wxDC& dc, int p);
  // The whole picture into the off-screen bitmap, as a paint does before its Blit.
  void DrawPicture();
  // A copy of the off-screen picture.
  wxImage PictureImage();

 private:
  void OnPaint(wxPaintEvent& event);
  void PrepareBuffer();

  wxString& portText;
  wxString& stateText;
  wxString& remainTimeText;
  int& loadPercent;
  wxMemoryDC* bufferDC;
  wxBitmap* bufferBitmap;
  wxFont font;

  wxDECLARE_EVENT_TABLE();
};

/*
 * Draws the status panel into a memory bitmap and copies the finished picture to the screen, so
 * that a paint shows no half-drawn state. OnPaint and PictureImage both go through DrawPicture,
 * which reads the referenced values anew. The bitmap has to be selected into bufferDC whenever
 * drawing takes place.
 */
#include "ui/Display.h"

#include <wx/dcclient.h>
#include <wx/gdicmn.h>
#include <wx/graphics.h>

#include "app/Language.h"

wxBEGIN_EVENT_TABLE(Display, wxPanel) EVT_PAINT(Display::OnPaint) wxEND_EVENT_TABLE()

    namespace {
  wxString Label(const char* english, const char* german) {
    return wxString::FromUTF8(Tr(english, german));
  }

}  // namespace

Display::Display(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 wxString& portText, wxString& remainTimeText, wxString& stateText,
                 int& loadPercent)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      portText(portText),
      stateText(stateText),
      remainTimeText(remainTimeText),
      loadPercent(loadPercent),
      font(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "",
           wxFONTENCODING_DEFAULT) {
  SetBackgroundColour(*wxBLACK);
  bufferDC = new wxMemoryDC();
  bufferBitmap = new wxBitmap(size.GetWidth(), size.GetHeight(), -1);
  PrepareBuffer();
}

void Display::PrepareBuffer() {
  bufferDC->SelectObject(*bufferBitmap);
  bufferDC->SetFont(font);
  // Crisp edges: the bar is one pixel per percent.
  if (wxGraphicsContext* context = bufferDC->GetGraphicsContext()) {
    context->SetAntialiasMode(wxANTIALIAS_NONE);
  }
}

Display::~Display() {
  // The DC goes first, because the bitmap is still selected into it.
  delete bufferDC;
  delete bufferBitmap;
}

void Display::DrawTexts(wxDC& dc) {
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.SetTextForeground(wxTheColourDatabase->Find("GREEN"));
  dc.DrawText(Label("Port", "Anschluss"), 2, 2);
  dc.DrawText(portText, 70, 2);
  dc.DrawText(Label("Remain time", "Zeitdauer"), 2, 32);
  dc.DrawText(remainTimeText, 70, 32);
  dc.DrawText(Label("State", "Status"), 2, 47);
  dc.DrawText(stateText, 70, 47);
}

void Display::DrawLoadBar(wxDC& dc, int p) {
  const wxString percent = wxString::Format("%i%%", p);
  dc.SetPen(*wxGREEN_PEN);
  dc.SetBrush(*wxGREEN_BRUSH);
  dc.DrawText(Label("Load", "Geladen"), 2, 18);
  dc.DrawText(percent, 180, 18);
  dc.DrawRectangle(70, 19, p, 10);
  // With p = 30 green covers x 70 to 99 and red the 70 pixels from 100, so the bar stays 100 wide;
  // p has to be 0 to 100.
  dc.SetPen(*wxRED_PEN);
  dc.SetBrush(*wxRED_BRUSH);
  dc.DrawRectangle(70 + p, 19, 100 - p, 10);
}

void Display::DrawPicture() {
  // DrawTexts comes first: it clears the picture and sets the green text colour that the bar's
  // label also uses.
  DrawTexts(*bufferDC);
  DrawLoadBar(*bufferDC, loadPercent);
}

wxImage Display::PictureImage() {
  DrawPicture();
  // The bitmap is taken out of its DC before it is converted; PrepareBuffer selects it again and
  // restores the font and antialiasing.
  bufferDC->SelectObject(wxNullBitmap);
  wxImage image = bufferBitmap->ConvertToImage();
  PrepareBuffer();
  return image;
}

void Display::OnPaint(wxPaintEvent&) {
  DrawPicture();
  wxPaintDC dc(this);
  dc.Blit(0, 0, bufferBitmap->GetWidth(), bufferBitmap->GetHeight(), bufferDC, 0, 0, wxCOPY, false);
}

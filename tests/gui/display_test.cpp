// The status panel's picture, read back pixel by pixel from its off-screen bitmap.
#include <gtest/gtest.h>

#include <memory>

#include <wx/frame.h>
#include <wx/graphics.h>

#include "GuiTest.h"
#include "ui/Display.h"

namespace {

// Draws the status panel into an image and checks the pixels against exact colours or against text
// drawn by the test itself. Panel holds the values and passes them to Display when it is built; a
// test then changes a field and asks for a new picture, which must show the change. The fields
// stand before the display because members are initialised in order of declaration. Destroying the
// frame also deletes the display, its child window. CountBar measures the load bar, HasInk finds
// any text, and Shows compares with a Reference picture, so no glyph shapes need to be stored.
struct Panel {
  wxString port = "------";
  wxString remain;
  wxString state;
  int load = 0;
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "panel");
  Display* display =
      new Display(frame, wxID_ANY, wxPoint(0, 0), wxSize(280, 70), port, remain, state, load);
  ~Panel() { frame->Destroy(); }
};

bool IsColour(const wxImage& image, int x, int y, unsigned char r, unsigned char g,
              unsigned char b) {
  return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

// How many bar pixels (x 70..169, y 19..28) are green and how many red; none may be else.
void CountBar(const wxImage& image, int& green, int& red, int& other) {
  // The area is 100 x 10 pixels, so the three counts always add up to 1000.
  green = red = other = 0;
  for (int y = 19; y < 29; ++y) {
    for (int x = 70; x < 170; ++x) {
      if (IsColour(image, x, y, 0, 255, 0)) {
        ++green;
      } else if (IsColour(image, x, y, 255, 0, 0)) {
        ++red;
      } else {
        ++other;
      }
    }
  }
}

// Any green text pixel within the rectangle.
bool HasInk(const wxImage& image, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // Accepts darker shades of green too, but neither the black background nor the red of the
      // bar. The right and bottom limits are exclusive.
      if (image.GetGreen(x, y) > 100 && image.GetRed(x, y) < 100) return true;
    }
  }
  return false;
}

// The given text alone, drawn as the panel draws its texts, for comparison.
wxImage Reference(const wxString& text, int x, int y) {
  // As large as the panel, so the same coordinates can be used in both pictures.
  wxBitmap bitmap(280, 70, -1);
  wxMemoryDC dc(bitmap);
  dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  // The context is null where the device context does not draw through one. With smoothing off,
  // text pixels have one plain colour and can be compared exactly.
  if (wxGraphicsContext* context = dc.GetGraphicsContext()) {
    context->SetAntialiasMode(wxANTIALIAS_NONE);
  }
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.SetTextForeground(wxColour(0, 255, 0));
  dc.DrawText(text, x, y);
  // The bitmap must be released from the device context before its pixels are read.
  dc.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

// The picture holds exactly the reference's pixels within the rectangle.
::testing::AssertionResult Shows(const wxImage& picture, const wxImage& reference, int x0, int y0,
                                 int x1, int y1) {
  // Differences are counted to the end instead of stopping at the first, so the message tells a
  // small shift from a missing text.
  int differing = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (picture.GetRed(x, y) != reference.GetRed(x, y) ||
          picture.GetGreen(x, y) != reference.GetGreen(x, y) ||
          picture.GetBlue(x, y) != reference.GetBlue(x, y)) {
        ++differing;
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ";
}

}  // namespace

TEST(Display, TextsStandWhereTheyBelong) {
  struct Case {
    int language;
    const char* text;
    int x, y;  // where the panel draws it
    int x1;    // the right end of the text's room
  };
  // Each line's label in its room left of x 68, each value from x 70.
  const Case cases[] = {
      {1, "Port", 2, 2, 68},      {1, "------", 70, 2, 280},     {1, "Load", 2, 18, 68},
      {1, "0%", 180, 18, 280},    {1, "Remain time", 2, 32, 68}, {1, "State", 2, 47, 68},
      {2, "Anschluss", 2, 2, 68}, {2, "Geladen", 2, 18, 68},     {2, "Zeitdauer", 2, 32, 68},
      {2, "Status", 2, 47, 68},
  };
  for (const Case& c : cases) {
    LanguageScope language(c.language);
    Panel panel;
    const wxImage picture = panel.display->PictureImage();
    // Down to where the next line begins.
    const int bottom = c.y == 2 ? 18 : c.y == 18 ? 32 : c.y == 32 ? 47 : 70;
    EXPECT_TRUE(
        Shows(picture, Reference(wxString::FromUTF8(c.text), c.x, c.y), c.x, c.y, c.x1, bottom))
        << c.text;
  }
}

TEST(Display, BarFollowsTheLoadPercentage) {
  struct Case {
    int load;
    int green;
  };
  // Each percent is one column of 10 pixels, so load 1 gives 10 green pixels and load 99 gives
  // 990, leaving a single red column.
  for (const Case c : {Case{0, 0}, Case{1, 10}, Case{50, 500}, Case{99, 990}, Case{100, 1000}}) {
    Panel panel;
    panel.load = c.load;
    const wxImage image = panel.display->PictureImage();
    // ASSERT, because reading pixels from a smaller image would go out of range.
    ASSERT_EQ(image.GetWidth(), 280);
    ASSERT_EQ(image.GetHeight(), 70);
    int green, red, other;
    CountBar(image, green, red, other);
    EXPECT_EQ(green, c.green) << "load " << c.load;
    EXPECT_EQ(red, 1000 - c.green) << "load " << c.load;
    EXPECT_EQ(other, 0) << "load " << c.load;
    // Half loaded, the columns 70 to 119 are green and red starts at 120, so the bar must fill
    // from the left.
    if (c.load == 50) {
      EXPECT_TRUE(IsColour(image, 119, 24, 0, 255, 0));
      EXPECT_TRUE(IsColour(image, 120, 24, 255, 0, 0));
    }
    // Nothing of the bar outside its 100 x 10 pixels.
    for (int y = 17; y < 31; ++y) {
      EXPECT_TRUE(IsColour(image, 69, y, 0, 0, 0)) << "load " << c.load << " y " << y;
      EXPECT_TRUE(IsColour(image, 170, y, 0, 0, 0)) << "load " << c.load << " y " << y;
    }
  }
}

TEST(Display, InitialValuesShowDashesZeroPercentAndNoValues) {
  Panel panel;
  const wxImage image = panel.display->PictureImage();
  EXPECT_TRUE(HasInk(image, 70, 2, 170, 16)) << "port value ------";
  EXPECT_TRUE(HasInk(image, 180, 18, 230, 31)) << "0%";
  // Remaining time and state start as empty strings, so their value areas must stay black.
  EXPECT_FALSE(HasInk(image, 70, 32, 280, 46)) << "no remaining time";
  EXPECT_FALSE(HasInk(image, 70, 47, 280, 70)) << "no state";
  EXPECT_TRUE(HasInk(image, 2, 2, 68, 70)) << "labels";
  EXPECT_TRUE(IsColour(image, 0, 0, 0, 0, 0));
  EXPECT_TRUE(IsColour(image, 279, 69, 0, 0, 0));
}

TEST(Display, ValuesAppearAtTheNextPaint) {
  Panel panel;
  // The first picture is thrown away; it is drawn so that the second one proves the values are
  // read again and not kept from before.
  panel.display->PictureImage();
  panel.state = "Erase flash memory";
  panel.remain = "00:00:12";
  const wxImage image = panel.display->PictureImage();
  EXPECT_TRUE(HasInk(image, 70, 47, 280, 70));
  EXPECT_TRUE(HasInk(image, 70, 32, 280, 46));
}

TEST(Display, PercentTextFollowsTheLoad) {
  for (const int load : {37, 100}) {
    Panel panel;
    panel.load = load;
    const wxImage picture = panel.display->PictureImage();
    // The compared area runs on to the right edge, so stray pixels after the text would be found
    // as well. The doubled percent sign prints one, giving "37%".
    EXPECT_TRUE(
        Shows(picture, Reference(wxString::Format("%i%%", load), 180, 18), 180, 18, 280, 32))
        << load;
  }
}

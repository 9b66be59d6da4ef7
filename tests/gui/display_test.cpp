// The status panel's picture, read back pixel by pixel from its off-screen bitmap.
#include <gtest/gtest.h>

#include <memory>

#include <wx/frame.h>

#include "GuiTest.h"
#include "ui/Display.h"

namespace {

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
      if (image.GetGreen(x, y) > 100 && image.GetRed(x, y) < 100) return true;
    }
  }
  return false;
}

}  // namespace

TEST(Display, BarFollowsTheLoadPercentage) {
  struct Case {
    int load;
    int green;
  };
  for (const Case c : {Case{0, 0}, Case{1, 10}, Case{50, 500}, Case{99, 990}, Case{100, 1000}}) {
    Panel panel;
    panel.load = c.load;
    const wxImage image = panel.display->PictureImage();
    ASSERT_EQ(image.GetWidth(), 280);
    ASSERT_EQ(image.GetHeight(), 70);
    int green, red, other;
    CountBar(image, green, red, other);
    EXPECT_EQ(green, c.green) << "load " << c.load;
    EXPECT_EQ(red, 1000 - c.green) << "load " << c.load;
    EXPECT_EQ(other, 0) << "load " << c.load;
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
  EXPECT_FALSE(HasInk(image, 70, 32, 280, 46)) << "no remaining time";
  EXPECT_FALSE(HasInk(image, 70, 47, 280, 70)) << "no state";
  EXPECT_TRUE(HasInk(image, 2, 2, 68, 70)) << "labels";
  EXPECT_TRUE(IsColour(image, 0, 0, 0, 0, 0));
  EXPECT_TRUE(IsColour(image, 279, 69, 0, 0, 0));
}

TEST(Display, ValuesAppearAtTheNextPaint) {
  Panel panel;
  panel.display->PictureImage();
  panel.state = "Erase flash memory";
  panel.remain = "00:00:12";
  const wxImage image = panel.display->PictureImage();
  EXPECT_TRUE(HasInk(image, 70, 47, 280, 70));
  EXPECT_TRUE(HasInk(image, 70, 32, 280, 46));
}

TEST(Display, PercentTextFollowsTheLoad) {
  Panel panel;
  panel.load = 100;
  const wxImage hundred = panel.display->PictureImage();
  panel.load = 0;
  const wxImage zero = panel.display->PictureImage();
  // "100%" reaches further right than "0%".
  int lastHundred = 0, lastZero = 0;
  for (int x = 180; x < 280; ++x) {
    if (HasInk(hundred, x, 18, x + 1, 31)) lastHundred = x;
    if (HasInk(zero, x, 18, x + 1, 31)) lastZero = x;
  }
  EXPECT_GT(lastHundred, lastZero + 5);
}

TEST(Display, GermanLabelsAreWiderThanEnglish) {
  // "Anschluss" and "Geladen" take more room than "Port" and "Load"; the values stay at 70.
  auto rightmostLabelInk = [](int languageIndex, int y0, int y1) {
    LanguageScope language(languageIndex);
    Panel panel;
    const wxImage image = panel.display->PictureImage();
    int last = 0;
    for (int x = 0; x < 68; ++x) {
      if (HasInk(image, x, y0, x + 1, y1)) last = x;
    }
    return last;
  };
  EXPECT_GT(rightmostLabelInk(2, 2, 16), rightmostLabelInk(1, 2, 16));
  EXPECT_GT(rightmostLabelInk(2, 18, 30), rightmostLabelInk(1, 18, 30));
}

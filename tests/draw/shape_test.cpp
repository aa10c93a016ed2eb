// Corner radii, the rounded hit test and the gradient colours: geometry without a display.
#include <gtest/gtest.h>

#include "draw/shape.h"

#include <cstdlib>

#include "shell/theme.h"

namespace {

// The rounded look as a dark theme switches it on.
struct RoundedLookOn : testing::Test {
  void SetUp() override {
    unsetenv("PANELKIT_ROUNDED");
    set_current_theme(find_theme("github-dark"));
    apply_theme_style(current_theme());
    ASSERT_TRUE(rounded_active());
  }
  void TearDown() override {
    reset_rounded_look();
    set_current_theme(nullptr);
    unsetenv("PANELKIT_ROUNDED");
  }
};

TEST(CornerRadius, LargeOrSmallFactorLimitedToHalfTheShorterSide) {
  struct Case {
    int w, h, font_height, want;
  };
  const Case cases[] = {
      {300, 20, 13, 10},   // large factor gives 18, limited to half of 20
      {299, 89, 0, 8},     // neither side big enough: small factor
      {100, 90, 0, 18},    // tall enough for the large factor
      {920, 220, 13, 18},  // the graph panel
      {10, 3, 0, 1},       // half of 3, truncated
      {400, 200, 50, 44},  // a 50-pixel font makes the base 40
      {400, 60, 50, 30},   // 44 before the half-side limit
      {200, 60, 50, 20},   // small factor on base 40
      {0, 40, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " font " << c.font_height);
    EXPECT_EQ(corner_radius(c.w, c.h, c.font_height), c.want);
  }
}

TEST(ButtonRadius, AlwaysTheSmallFactor) {
  struct Case {
    int w, h, font_height, want;
  };
  const Case cases[] = {
      {100, 34, 13, 8},
      {920, 220, 13, 8},  // corner_radius would take the large factor here
      {180, 34, 50, 17},  // 20, limited to half of 34
      {10, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " font " << c.font_height);
    EXPECT_EQ(button_radius(c.w, c.h, c.font_height), c.want);
  }
}

TEST_F(RoundedLookOn, HitRoundedExcludesTheCorners) {
  struct Case {
    int dx, dy;
    bool inside;
  };
  // a 100 by 40 box at (10, 20) with radius 8; distances squared from the corner centre
  const Case cases[] = {
      {0, 0, false},   // 128
      {2, 2, false},   // 72
      {3, 3, true},    // 50
      {8, 0, true},    // 64, equal to the limit
      {50, 0, true},   // straight edge
      {100, 40, false},
      {97, 37, true},
      {101, 20, false},  // right of the box
      {-1, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(x0 + " << c.dx << ", y0 + " << c.dy << ")");
    EXPECT_EQ(hit_rounded(10 + c.dx, 20 + c.dy, 10, 20, 110, 60, 8), c.inside);
  }
}

TEST_F(RoundedLookOn, HitRoundedWithoutRadiusIsARectangle) {
  EXPECT_TRUE(hit_rounded(10, 20, 10, 20, 110, 60, 0));
  EXPECT_TRUE(hit_rounded(110, 60, 10, 20, 110, 60, -3));
}

TEST_F(RoundedLookOn, HitRoundedIsARectangleWhenTheLookIsSwitchedOff) {
  setenv("PANELKIT_ROUNDED", "off", 1);
  EXPECT_TRUE(hit_rounded(10, 20, 10, 20, 110, 60, 8));
  EXPECT_TRUE(hit_rounded(110, 60, 10, 20, 110, 60, 8));
  EXPECT_FALSE(hit_rounded(111, 60, 10, 20, 110, 60, 8));
}

TEST(HitRounded, InclusiveRectangleWithoutATheme) {
  EXPECT_TRUE(hit_rounded(10, 20, 10, 20, 110, 60, 8));
  EXPECT_TRUE(hit_rounded(110, 60, 10, 20, 110, 60, 8));
  EXPECT_FALSE(hit_rounded(10, 61, 10, 20, 110, 60, 8));
}

TEST(Gradient, LightenedTopAndDarkenedBottom) {
  struct Case {
    Rgb colour, top, bottom;
  };
  // top: c + (255 - c) * 0.07, bottom: c - c * 0.05, halves away from zero
  const Case cases[] = {
      {{100, 0, 255}, {111, 18, 255}, {95, 0, 242}},
      {{10, 30, 250}, {27, 46, 250}, {10, 29, 238}},  // 10 - 0.5 rounds to 10
      {{0, 0, 0}, {18, 18, 18}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour.red << "," << c.colour.green << "," << c.colour.blue);
    const Rgb top = gradient_top(c.colour);
    const Rgb bottom = gradient_bottom(c.colour);
    EXPECT_EQ(top, c.top) << top.red << "," << top.green << "," << top.blue;
    EXPECT_EQ(bottom, c.bottom) << bottom.red << "," << bottom.green << "," << bottom.blue;
  }
}

}  // namespace

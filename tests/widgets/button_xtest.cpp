// Button drawing on Xvfb: the fill, the pressed shade, the focus ring and the disabled caption.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/button.h"

#include "draw/paint.h"

#include "widget_support.h"

namespace {

// Colours of "default" without a theme.
constexpr unsigned long fill = pack_rgb(225, 225, 225);
constexpr unsigned long shade = pack_rgb(120, 120, 120);
constexpr unsigned long line = pack_rgb(60, 60, 60);
constexpr unsigned long text_colour = pack_rgb(20, 20, 20);

using ButtonDrawing = WidgetWindow;

TEST_F(ButtonDrawing, PressedButtonShowsTheShade) {
  Button button(display, screen, window, gc, &table, 20, 20, 100, 34);
  button.base.text = "";
  button.draw();
  EXPECT_EQ(pixel(28, 37), fill);
  EXPECT_EQ(pixel(70, 24), fill);
  EXPECT_EQ(pixel(23, 37), fill);  // no focus ring yet

  ASSERT_TRUE(button.handle_press(70, 37, 1));
  button.draw();
  EXPECT_EQ(pixel(28, 37), shade);
  EXPECT_EQ(pixel(70, 24), shade);

  ASSERT_TRUE(button.handle_release(70, 37, 1));
  button.draw();
  EXPECT_EQ(pixel(28, 37), fill);
}

TEST_F(ButtonDrawing, FocusRingInsideTheBox) {
  Button button(display, screen, window, gc, &table, 20, 20, 100, 34);
  button.base.text = "";
  button.base.focused = 1;
  button.draw();
  // the ring covers x0 + 3 .. x1 - 3 and y0 + 3 .. y1 - 3
  EXPECT_EQ(pixel(23, 37), line);
  EXPECT_EQ(pixel(117, 37), line);
  EXPECT_EQ(pixel(70, 23), line);
  EXPECT_EQ(pixel(70, 51), line);
  EXPECT_EQ(pixel(24, 37), fill);
  EXPECT_EQ(pixel(22, 37), fill);
}

// A rasterised box sets no line width; the ring must not take the one a focused entry left.
TEST_F(ButtonDrawing, FocusRingIsThinAfterAWideLine) {
  RoundedMode rounded;
  Button button(display, screen, window, gc, &table, 20, 20, 100, 34);
  button.base.text = "";
  button.base.focused = 1;
  set_line_width(display, gc, 2);
  button.draw();
  const unsigned long ring = pixel(70, 23);
  EXPECT_NE(pixel(70, 22), ring);
  EXPECT_NE(pixel(70, 24), ring);
  EXPECT_NE(pixel(22, 37), ring);
  EXPECT_NE(pixel(24, 37), ring);
}

TEST_F(ButtonDrawing, CaptionColour) {
  struct Case { unsigned char enabled; unsigned long want, other; };
  const Case cases[] = {{1, text_colour, pack_rgb(200, 40, 40)}, {0, pack_rgb(200, 40, 40), text_colour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enabled " << int(c.enabled));
    clear();
    Button button(display, screen, window, gc, &table, 20, 20, 100, 34);
    button.base.text = "Stop";
    button.disabled_rgb = Rgb{200, 40, 40};
    button.base.enabled = c.enabled;
    button.draw();
    EXPECT_GT(count(24, 24, 116, 50, c.want), 0);
    EXPECT_EQ(count(24, 24, 116, 50, c.other), 0);
  }
}

TEST_F(ButtonDrawing, InvisibleDrawsNothing) {
  Button button(display, screen, window, gc, &table, 20, 20, 100, 34);
  button.base.visible = 0;
  button.draw();
  EXPECT_EQ(count(20, 20, 121, 55, pack_rgb(255, 255, 255)), 101 * 35);
}

}  // namespace

// The shape operations on Xvfb: the outline after a rasterised fill, panels, and the
// X-primitive look without the rounded look or on a 16-bit screen.
#include <gtest/gtest.h>

#include "draw/shape.h"

#include "draw/render.h"
#include "render_support.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

// Each test draws into a mapped 400 by 300 window and judges the result by reading pixels back or
// by counting the X requests a call queued. SetUp leaves the rounded look off, so a test that
// wants rasterised shapes switches it on before it draws. Fills leave state behind for a later
// call: stroke_rounded depends on the fill before it, and take_panel_rasterised reports on the
// last panel. The 16-bit test stands outside the fixture because it needs a server of its own.
class Shapes : public testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    gc = DefaultGC(display, DefaultScreen(display));
    background = alloc_rgb(display, DefaultScreen(display), 13, 17, 23);
    window = make_window(display, 0, 0, 400, 300, background);
  }
  void TearDown() override {
    // The look is process-wide, so it is reset even when no display was opened; otherwise the next
    // test would inherit it.
    rounded_look_off();
    if (display) XCloseDisplay(display);
  }
  // requests sent by one drawing call
  template <typename Draw>
  unsigned long requests(Draw draw) {
    // XNextRequest reads Xlib's own serial counter and sends nothing itself, so the difference is
    // exactly what draw() queued.
    const unsigned long before = XNextRequest(display);
    draw();
    return XNextRequest(display) - before;
  }
  // raw_pixels returns an empty vector when the read-back fails; at(0) then throws instead of
  // reading past the end.
  unsigned long pixel(int x, int y) { return raw_pixels(display, window, x, y, 1, 1).at(0); }

  Display* display = nullptr;
  GC gc = nullptr;
  unsigned long background = 0;
  Window window = 0;
};

TEST_F(Shapes, OutlineAfterARasterisedFillOnlyWhenWiderThanTheBorderBand) {
  rounded_look_on();
  const Style thin = rgb_style(display, 1);
  const Style thick = rgb_style(display, 2);
  fill_rounded(display, window, gc, thin, 20, 20, 120, 54);
  // The rasterised fill already carries a border, so a one-pixel outline over the same rectangle
  // has nothing to send.
  EXPECT_EQ(requests([&] { stroke_rounded(display, window, gc, thin, 20, 20, 120, 54); }), 0u);
  // the pairing is used up: a second outline draws
  EXPECT_GT(requests([&] { stroke_rounded(display, window, gc, thin, 20, 20, 120, 54); }), 0u);

  fill_rounded(display, window, gc, thick, 20, 20, 120, 54);
  EXPECT_GT(requests([&] { stroke_rounded(display, window, gc, thick, 20, 20, 120, 54); }), 0u);

  // The outline's right edge is 121 against the fill's 120: a rectangle that differs by one pixel
  // does not pair with the fill.
  fill_rounded(display, window, gc, thin, 20, 20, 120, 54);
  EXPECT_GT(requests([&] { stroke_rounded(display, window, gc, thin, 20, 20, 121, 54); }), 0u);
}

TEST_F(Shapes, WhitePanelTakesTheStyleFillWhenRasterised) {
  rounded_look_on();
  const Style style = rgb_style(display);
  // The unrasterised panel further down is painted in the GC's foreground, so this white has to
  // outlast the first fill_panel.
  XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
  fill_panel(display, window, gc, style, {255, 255, 255}, true, 1.0, 50, 50, 250, 150, true);
  EXPECT_TRUE(take_panel_rasterised());
  EXPECT_FALSE(take_panel_rasterised());  // reading clears it
  // The low byte is blue: 34 in the style's fill and 49 after gradient_top, against 255 for white.
  EXPECT_LT(read_pixel(display, window, 150, 100) & 0xff, 60u);  // the dark surface, not white

  rounded_look_off();
  fill_panel(display, window, gc, style, {255, 255, 255}, true, 1.0, 50, 50, 250, 150, true);
  EXPECT_FALSE(take_panel_rasterised());
  EXPECT_EQ(read_pixel(display, window, 150, 100), pack_rgb(255, 255, 255));
  EXPECT_EQ(read_pixel(display, window, 50, 50), pack_rgb(255, 255, 255));  // a plain rectangle
}

TEST_F(Shapes, WithoutTheRoundedLookCornersAreXArcs) {
  const Style style = rgb_style(display);
  fill_rounded(display, window, gc, style, 20, 20, 120, 60);
  EXPECT_EQ(pixel(20, 20), background);  // outside the arc of radius 6
  // The top edge turns straight at 20 + 6, where the arc ends.
  EXPECT_EQ(pixel(26, 20), style.fill_pixel);
  EXPECT_EQ(pixel(20, 26), style.fill_pixel);
  EXPECT_EQ(pixel(70, 40), style.fill_pixel);
  EXPECT_EQ(pixel(119, 59), background);

  draw_box(display, window, gc, style, 20, 100, 120, 140);
  EXPECT_EQ(pixel(70, 100), style.line_pixel);
  EXPECT_EQ(pixel(70, 120), style.fill_pixel);
  EXPECT_EQ(pixel(20, 100), background);
}

TEST_F(Shapes, BoxTooLowForItsRadiusIsFilledAsARectangle) {
  const Style style = rgb_style(display);
  fill_rounded(display, window, gc, style, 20, 20, 120, 32);  // 2r is not less than 12
  EXPECT_EQ(pixel(20, 20), style.fill_pixel);
  // One row taller, 13 high: 12 is less than 13, so the corners are cut again.
  fill_rounded(display, window, gc, style, 20, 50, 120, 63);
  EXPECT_EQ(pixel(20, 50), background);
}

TEST(SixteenBitScreen, EveryShapeDeclinesAndXPrimitivesDraw) {
  Xvfb server;
  ASSERT_TRUE(start_xvfb(server, "800x600x16"));
  Display* display = XOpenDisplay(server.name.c_str());
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 16);
  // With the look on, a refusal below comes from the screen's depth and not from a look that is
  // switched off.
  rounded_look_on();
  GC gc = DefaultGC(display, DefaultScreen(display));
  const unsigned long background = alloc_rgb(display, DefaultScreen(display), 13, 17, 23);
  const Window window = make_window(display, 0, 0, 300, 200, background);
  const Rgb colour{90, 140, 220};
  struct Case {
    int x0, y0, x1, y1;
  };
  // An ordinary box, the whole window, one clipped at the top left, and 3 by 3, a size that still
  // draws at 24 bits.
  const Case cases[] = {{10, 10, 110, 44}, {0, 0, 300, 200}, {-50, -50, 10, 10}, {20, 20, 23, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
    EXPECT_FALSE(render_shape(display, window, gc, c.x0, c.y0, c.x1, c.y1, 8, colour, colour, colour, 1.0));
  }

  const Style style = rgb_style(display);
  fill_rounded(display, window, gc, style, 20, 20, 120, 60);
  EXPECT_EQ(raw_pixels(display, window, 20, 20, 1, 1).at(0), background);
  EXPECT_EQ(raw_pixels(display, window, 70, 40, 1, 1).at(0), style.fill_pixel);
  // not rasterised, so the outline is drawn
  stroke_rounded(display, window, gc, style, 20, 20, 120, 60);
  EXPECT_EQ(raw_pixels(display, window, 70, 20, 1, 1).at(0), style.line_pixel);

  // The foreground differs from the fill_rgb passed next, so the pixel read back shows which of
  // the two painted the panel.
  XSetForeground(display, gc, style.text_pixel);
  fill_panel(display, window, gc, style, style.fill_rgb, true, 1.0, 150, 100, 290, 190, true);
  EXPECT_FALSE(take_panel_rasterised());
  EXPECT_EQ(raw_pixels(display, window, 150, 100, 1, 1).at(0), style.text_pixel);

  rounded_look_off();
  XCloseDisplay(display);
  stop_xvfb(server);
}

}  // namespace

// The renderer on a 24-bit Xvfb: what lands in the window, what is sent, the shape cache and
// redraws that must not accumulate.
#include <gtest/gtest.h>

#include "draw/render.h"
#include "draw/render_testing.h"

#include "draw/shape.h"
#include "render_support.h"
#include "support/xwindow.h"

namespace {

const Rgb top{90, 140, 220};
const Rgb bottom{40, 80, 160};
const Rgb border{230, 237, 243};
const unsigned long look_background = pack_rgb(13, 17, 23);

class RenderShape : public testing::Test {
 protected:
  void SetUp() override {
    rounded_look_on();
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    gc = DefaultGC(display, DefaultScreen(display));
    window = make_window(display, 0, 0, 400, 300, alloc_rgb(display, DefaultScreen(display), 13, 17, 23));
  }
  void TearDown() override {
    rounded_look_off();
    if (display) XCloseDisplay(display);
  }
  bool draw(int x0, int y0, int x1, int y1, int radius = 8, double shadow = 1.0) {
    return render_shape(display, window, gc, x0, y0, x1, y1, radius, top, bottom, border, shadow);
  }
  unsigned long pixel(int x, int y) { return read_pixel(display, window, x, y); }

  Display* display = nullptr;
  GC gc = nullptr;
  Window window = 0;
};

int green(unsigned long p) { return static_cast<int>((p >> 8) & 0xff); }

TEST_F(RenderShape, ThemedBoxLandsWithAntiAliasedCornersAndShadow) {
  ASSERT_TRUE(draw(100, 100, 200, 140));
  // row 20 of 40: t = 20 / 39 between top and bottom
  EXPECT_EQ(pixel(150, 120), pack_rgb(64, 109, 189));
  // the top edge sits half into the border band
  EXPECT_EQ(pixel(150, 100), pack_rgb(160, 189, 232));
  // along the corner arc the shape blends with the window
  int blended = 0;
  for (unsigned long p : read_pixels(display, window, 100, 100, 8, 8)) blended += green(p) > 30 && green(p) < 180;
  EXPECT_GE(blended, 2);
  // the shadow lies below the box, not above it
  const unsigned long below = pixel(150, 143);
  EXPECT_LT(below >> 16, 13u);
  EXPECT_LT(green(below), 17);
  EXPECT_LT(below & 0xff, 23u);
  EXPECT_EQ(pixel(150, 90), look_background);
}

TEST_F(RenderShape, ShapesOfTwoPixelsOrLessDecline) {
  struct Case {
    int w, h;
    bool drawn;
  };
  const Case cases[] = {{3, 3, true}, {2, 40, false}, {40, 2, false}, {0, 0, false}, {-5, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(draw(50, 50, 50 + c.w, 50 + c.h), c.drawn);
  }
}

TEST_F(RenderShape, ShapeWhollyOutsideSendsOnlyTheGeometryQuery) {
  struct Case {
    const char* where;
    int x0, y0;
  };
  // the image reaches 24 pixels beyond the 100 by 40 shape
  const Case cases[] = {{"left", -124, 10}, {"above", 10, -64}, {"right", 424, 10}, {"below", 10, 324}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    XSync(display, False);
    const unsigned long before = XNextRequest(display);
    EXPECT_TRUE(draw(c.x0, c.y0, c.x0 + 100, c.y0 + 40));
    EXPECT_EQ(XNextRequest(display) - before, 1u);
  }
}

TEST_F(RenderShape, ShapeAtTheOriginIsClippedToTheWindow) {
  XSetForeground(display, gc, alloc_rgb(display, DefaultScreen(display), 200, 200, 200));
  XFillRectangle(display, window, gc, 0, 0, 400, 300);
  XSync(display, False);
  const unsigned long before = XNextRequest(display);
  ASSERT_TRUE(draw(0, 0, 40, 20, 6, 0.0));
  // geometry, read-back of the visible part, one upload
  EXPECT_EQ(XNextRequest(display) - before, 3u);
  // read back and blended: the transparent margin keeps what the window showed
  EXPECT_EQ(pixel(41, 10), pack_rgb(200, 200, 200));
  EXPECT_EQ(pixel(20, 21), pack_rgb(200, 200, 200));
  EXPECT_EQ(green(pixel(20, 10)), 108);  // row 10 of 20
}

TEST_F(RenderShape, SameShapeRasterisesOnce) {
  const std::size_t before = shape_rasterise_count();
  EXPECT_TRUE(draw(10, 10, 110, 44));
  EXPECT_TRUE(draw(10, 10, 110, 44));
  EXPECT_TRUE(draw(200, 150, 300, 184));  // the position is not part of the key
  EXPECT_EQ(shape_rasterise_count() - before, 1u);
  // a radius beyond half the shorter side is limited to it: the same image as radius 17
  EXPECT_TRUE(draw(10, 10, 110, 44, 17));
  EXPECT_TRUE(draw(10, 10, 110, 44, 100));
  EXPECT_EQ(shape_rasterise_count() - before, 2u);
}

TEST_F(RenderShape, CacheIsEmptiedOnThe1026thShape) {
  clear_shape_cache();
  // distinct widths, drawn left of the window so that nothing is uploaded
  for (int i = 0; i < 1025; ++i) ASSERT_TRUE(draw(-2000, 10, -2000 + 3 + i, 13, 1, 0.0));
  EXPECT_EQ(shape_cache_size(), 1025u);
  ASSERT_TRUE(draw(-2000, 10, -2000 + 3 + 1025, 13, 1, 0.0));
  EXPECT_EQ(shape_cache_size(), 1u);
  clear_shape_cache();
}

TEST_F(RenderShape, UnmappedWindowTakesTheOpaquePath) {
  const Window hidden = make_window(display, 0, 0, 200, 100, 0, false);
  EXPECT_TRUE(render_shape(display, hidden, gc, 10, 10, 110, 50, 8, top, bottom, border, 1.0));
  XSync(display, False);  // any untrapped error would have ended the process here
  XDestroyWindow(display, hidden);
}

TEST_F(RenderShape, WindowPastTheScreenEdgeTakesTheOpaquePath) {
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const Window edge = make_window(display, screen_width - 60, 100, 200, 100, WhitePixel(display, 0));
  EXPECT_TRUE(render_shape(display, edge, gc, 10, 10, 110, 50, 8, top, bottom, border, 1.0));
  XSync(display, False);
  // drawn over the look's background, not blended with the white window
  EXPECT_EQ(read_pixel(display, edge, 5, 5), look_background);
  EXPECT_EQ(green(read_pixel(display, edge, 40, 30)), 109);
  XDestroyWindow(display, edge);
}

TEST_F(RenderShape, ClearingLeavesTheOpaqueInterior) {
  ASSERT_TRUE(draw(100, 100, 200, 140));
  const unsigned long marker = alloc_rgb(display, DefaultScreen(display), 255, 0, 0);
  XSetForeground(display, gc, marker);
  XFillRectangle(display, window, gc, 150, 101, 1, 1);  // inside the box
  XFillRectangle(display, window, gc, 101, 139, 1, 1);  // in the bottom-left corner square
  clear_composited_areas(display, window);
  EXPECT_EQ(pixel(150, 101), pack_rgb(255, 0, 0));
  EXPECT_EQ(pixel(101, 139), look_background);
  EXPECT_EQ(pixel(150, 143), look_background);  // the shadow is gone
  EXPECT_EQ(pixel(150, 120), pack_rgb(64, 109, 189));
}

// Overlapping boxes, a button, a panel and a free shape, as a frame draws them.
void draw_round(Display* display, Window window, GC gc, const Style& style) {
  draw_box(display, window, gc, style, 20, 20, 140, 60);
  draw_button_box(display, window, gc, style, 100, 40, 200, 74);
  XSetForeground(display, gc, style.fill_pixel);
  fill_panel(display, window, gc, style, style.fill_rgb, true, 1.0, 30, 90, 330, 250, true);
  take_panel_rasterised();
  render_shape(display, window, gc, 150, 120, 260, 200, 12, top, bottom, border, 1.0);
  fill_rounded(display, window, gc, style, 240, 30, 380, 70);
  stroke_rounded(display, window, gc, style, 240, 30, 380, 70);
}

TEST_F(RenderShape, RepeatedFramesAreIdenticalWhenClearedFirst) {
  const Style style = rgb_style(display);
  clear_composited_areas(display, window);
  draw_round(display, window, gc, style);
  const std::vector<unsigned long> first = read_pixels(display, window, 0, 0, 400, 300);
  ASSERT_EQ(first.size(), 400u * 300u);
  for (int round = 2; round <= 20; ++round) {
    clear_composited_areas(display, window);
    draw_round(display, window, gc, style);
  }
  const std::vector<unsigned long> last = read_pixels(display, window, 0, 0, 400, 300);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < first.size(); ++i) differing += first[i] != last[i];
  EXPECT_EQ(differing, 0u);
}

TEST_F(RenderShape, RepeatedFramesDriftWithoutTheClears) {
  const Style style = rgb_style(display);
  draw_round(display, window, gc, style);
  const std::vector<unsigned long> first = read_pixels(display, window, 0, 0, 400, 300);
  for (int round = 2; round <= 20; ++round) draw_round(display, window, gc, style);
  const std::vector<unsigned long> last = read_pixels(display, window, 0, 0, 400, 300);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < first.size(); ++i) differing += first[i] != last[i];
  EXPECT_GT(differing, 1000u);
  clear_composited_areas(display, window);
}

}  // namespace

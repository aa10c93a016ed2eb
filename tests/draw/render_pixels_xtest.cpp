// A large shape's middle is filled rather than read back and blended: the window must end up
// with exactly the pixels of the whole read-back, over a patterned background, clipped at every
// edge, into windows and pixmaps, and when the read-back fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/render.h"
#include "draw/render_testing.h"

#include "render_support.h"
#include "support/xwindow.h"

namespace {

constexpr int width = 400;
constexpr int height = 300;

struct Look {
  Rgb top, bottom, border;
};
const Look blue{{90, 140, 220}, {40, 80, 160}, {230, 237, 243}};
const Look nord_panel{{61, 66, 78}, {44, 49, 61}, {76, 86, 106}};  // a themed graph panel

struct ShapeCase {
  const char* name;
  int x0, y0, x1, y1, radius;
  double shadow;
  Look look;
  bool split;  // whether the middle is filled (false: the shape takes the whole read-back)
};

class RenderPixels : public testing::Test {
 protected:
  void SetUp() override {
    rounded_look_on();
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    gc = DefaultGC(display, DefaultScreen(display));
  }
  void TearDown() override {
    set_shape_read_back_whole(false);
    rounded_look_off();
    if (display) XCloseDisplay(display);
  }

  // A background that differs from pixel to pixel, so that every blend shows.
  void paint_pattern(Drawable target, int w, int h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[static_cast<std::size_t>(y) * w + x] =
            static_cast<std::uint32_t>(((x * 7 + y * 13) & 0xff) << 16 | ((x * y) & 0xff) << 8 | ((x ^ y) & 0xff));
    const int screen = DefaultScreen(display);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                 0, reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 32, 0);
    image->byte_order = LSBFirst;
    XPutImage(display, target, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    image->data = nullptr;
    XDestroyImage(image);
  }

  // The drawable's pixels after the shape, drawn over the pattern the reference way or not.
  std::vector<unsigned long> drawn(Drawable target, const ShapeCase& c, bool whole, int read_x = 0,
                                   int read_w = width) {
    paint_pattern(target, width, height);
    set_shape_read_back_whole(whole);
    EXPECT_TRUE(render_shape(display, target, gc, c.x0, c.y0, c.x1, c.y1, c.radius, c.look.top, c.look.bottom,
                             c.look.border, c.shadow));
    return raw_pixels(display, target, read_x, 0, read_w, height);
  }

  void expect_same_pixels(Drawable target, const ShapeCase& c, int read_x = 0, int read_w = width) {
    const std::vector<unsigned long> reference = drawn(target, c, true, read_x, read_w);
    const std::size_t splits_before = shape_split_count();
    const std::vector<unsigned long> filled = drawn(target, c, false, read_x, read_w);
    EXPECT_EQ(shape_split_count() - splits_before, c.split ? 1u : 0u);
    ASSERT_EQ(reference.size(), filled.size());
    ASSERT_FALSE(reference.empty());
    for (std::size_t i = 0; i < reference.size(); ++i)
      if (reference[i] != filled[i]) {
        ADD_FAILURE() << "first difference at (" << read_x + static_cast<int>(i % read_w) << ", " << i / read_w
                      << "): " << std::hex << reference[i] << " wanted, " << filled[i] << " drawn";
        return;
      }
  }

  Display* display = nullptr;
  GC gc = nullptr;
};

const ShapeCase shape_cases[] = {
    {"panel inside the window", 40, 40, 360, 200, 18, 1.0, blue, true},
    {"themed panel", 20, 70, 380, 260, 18, 1.0, nord_panel, true},
    {"half shadow", 40, 40, 360, 200, 17, 0.5, blue, true},
    {"no shadow", 40, 40, 360, 200, 18, 0.0, blue, true},
    {"sharp corners", 40, 40, 360, 200, 0, 1.0, blue, true},
    {"radius past half the side", 40, 40, 360, 200, 500, 1.0, blue, true},
    {"clipped at the top left", -30, -20, 300, 150, 18, 1.0, blue, true},
    {"clipped at the bottom right", 150, 120, 500, 400, 18, 1.0, nord_panel, true},
    {"clipped on the left only", -10, 50, 250, 250, 18, 1.0, blue, true},
    // the read-backs would not span the clipped image: one whole read-back instead
    {"left frame off the window", -60, 50, 250, 250, 18, 1.0, blue, false},
    {"wider than the window", -100, -100, 500, 400, 18, 1.0, blue, false},
    {"small box", 100, 100, 190, 119, 8, 1.0, blue, false},
};

TEST_F(RenderPixels, FilledMiddleDrawsTheSamePixelsAsTheWholeReadBack) {
  const Window window = make_window(display, 0, 0, width, height, 0);
  for (const ShapeCase& c : shape_cases) {
    SCOPED_TRACE(c.name);
    expect_same_pixels(window, c);
  }
  XDestroyWindow(display, window);
}

TEST_F(RenderPixels, FilledMiddleInAPixmap) {
  const int screen = DefaultScreen(display);
  const Pixmap pixmap =
      XCreatePixmap(display, RootWindow(display, screen), width, height, DefaultDepth(display, screen));
  for (const ShapeCase& c : {shape_cases[0], shape_cases[6], shape_cases[7]}) {
    SCOPED_TRACE(c.name);
    expect_same_pixels(pixmap, c);
  }
  XFreePixmap(display, pixmap);
}

// Part of the window lies off the screen, so the read-back fails: both ways draw the opaque
// image over the look's background, as far as it can be seen.
TEST_F(RenderPixels, FailedReadBackFallsBackTheSameWay) {
  const Window window = make_window(display, -100, 0, width, height, 0);
  ShapeCase c = shape_cases[0];
  c.split = false;
  expect_same_pixels(window, c, 100, width - 100);
  XDestroyWindow(display, window);
}

TEST_F(RenderPixels, FillsLeaveTheForegroundAsTheyFoundIt) {
  const Window window = make_window(display, 0, 0, width, height, 0);
  XSetForeground(display, gc, 0x123456);
  const std::size_t splits_before = shape_split_count();
  ASSERT_TRUE(render_shape(display, window, gc, 40, 40, 360, 200, 18, blue.top, blue.bottom, blue.border, 1.0));
  EXPECT_EQ(shape_split_count() - splits_before, 1u);
  XGCValues values;
  ASSERT_TRUE(XGetGCValues(display, gc, GCForeground, &values));
  EXPECT_EQ(values.foreground, 0x123456u);
  XDestroyWindow(display, window);
}

}  // namespace

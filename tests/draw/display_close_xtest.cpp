// Closing a display empties what the drawing engine keeps of it: colours, fonts, text widths,
// the back buffer and the renderer's composited areas. A display opened next, which often gets
// the closed one's address and the same resource ids, starts afresh.
#include <gtest/gtest.h>

#include "draw/backbuffer.h"
#include "draw/colour.h"
#include "draw/font.h"
#include "draw/render.h"
#include "render_support.h"
#include "shell/options.h"
#include "shell/xerror.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

const char* const fixed13 = "-misc-fixed-medium-r-normal--13-*";

class DisplayCaches : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PANELKIT_NO_CACHE");
    reset_no_cache();
    reset_back_buffer();
    set_render_mode(RenderMode::retained);
  }
  void TearDown() override {
    rounded_look_off();
    reset_render_mode();
  }
};

// A mapped window whose first frame has been kept in the back buffer.
Window snapshot_window(Display* display) {
  const Window window = make_window(display, 0, 0, 80, 60, WhitePixel(display, DefaultScreen(display)));
  restore_exposed(display, window, 0, 0, 80, 60);
  snapshot_frame(display, window);
  return window;
}

}  // namespace

TEST_F(DisplayCaches, ClosingADisplayEmptiesWhatItFilled) {
  Display* other = open_test_display();
  ASSERT_NE(other, nullptr);
  alloc_rgb(other, DefaultScreen(other), 1, 2, 3);
  ASSERT_NE(open_font(other, fixed13), nullptr);
  const std::size_t colours = colour_cache_size();
  const std::size_t fonts = font_cache_size();

  Display* display = open_test_display();
  ASSERT_NE(display, nullptr);
  alloc_rgb(display, DefaultScreen(display), 1, 2, 3);
  alloc_rgb(display, DefaultScreen(display), 4, 5, 6);
  XFontStruct* font = open_font(display, fixed13);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(text_width(font, "abc"), 21);
  snapshot_window(display);
  ASSERT_NE(back_buffer().pixmap, 0u);
  EXPECT_EQ(colour_cache_size(), colours + 2);
  EXPECT_EQ(font_cache_size(), fonts + 1);
  EXPECT_GT(text_width_cache_size(), 0u);

  XCloseDisplay(display);
  EXPECT_EQ(colour_cache_size(), colours);
  EXPECT_EQ(font_cache_size(), fonts);
  // font ids are handed out again by the next connection, so no width can stay
  EXPECT_EQ(text_width_cache_size(), 0u);
  EXPECT_EQ(back_buffer().pixmap, 0u);
  EXPECT_FALSE(back_buffer().valid);
  EXPECT_EQ(back_buffer().window, 0u);

  // the display left open keeps its colours and fonts
  const std::size_t allocated = colour_alloc_count();
  alloc_rgb(other, DefaultScreen(other), 1, 2, 3);
  EXPECT_EQ(colour_alloc_count(), allocated);
  EXPECT_EQ(font_cache_size(), fonts);
  XCloseDisplay(other);
  EXPECT_EQ(colour_cache_size(), 0u);
  EXPECT_EQ(font_cache_size(), 0u);
}

TEST_F(DisplayCaches, TheNextDisplayGetsFreshColoursAndFonts) {
  Display* first = open_test_display();
  ASSERT_NE(first, nullptr);
  alloc_rgb(first, DefaultScreen(first), 7, 8, 9);
  ASSERT_NE(open_font(first, fixed13), nullptr);
  XCloseDisplay(first);

  Display* display = open_test_display();
  ASSERT_NE(display, nullptr);
  const std::size_t allocated = colour_alloc_count();
  alloc_rgb(display, DefaultScreen(display), 7, 8, 9);
  EXPECT_EQ(colour_alloc_count(), allocated + 1);
  XFontStruct* font = open_font(display, fixed13);
  ASSERT_NE(font, nullptr);
  // a font kept from the closed display would be a BadFont here
  const Window window = make_window(display, 0, 0, 80, 30, WhitePixel(display, DefaultScreen(display)));
  GC gc = DefaultGC(display, DefaultScreen(display));
  begin_x_error_trap(display);
  XSetFont(display, gc, font->fid);
  XDrawString(display, window, gc, 2, 20, "abc", 3);
  XSync(display, False);
  EXPECT_FALSE(end_x_error_trap(display));
  XCloseDisplay(display);
}

TEST_F(DisplayCaches, AreasOfAClosedDisplayAreNotClearedInTheNextOnesWindow) {
  // a private server, so that the next connection takes the closed one's client slot and its
  // first window gets the same id
  Xvfb server;
  ASSERT_TRUE(start_xvfb(server));
  Display* watcher = XOpenDisplay(server.name.c_str());
  ASSERT_NE(watcher, nullptr);
  rounded_look_on();
  Display* first = XOpenDisplay(server.name.c_str());
  ASSERT_NE(first, nullptr);
  const Window old_window = make_window(first, 0, 0, 200, 150, alloc_rgb(first, DefaultScreen(first), 13, 17, 23));
  const Rgb colour{90, 140, 220};
  ASSERT_TRUE(render_shape(first, old_window, DefaultGC(first, DefaultScreen(first)), 40, 40, 160, 110, 8, colour,
                           colour, colour, 1.0));
  XCloseDisplay(first);
  ASSERT_TRUE(wait_until(std::chrono::seconds(5), [&] {
    begin_x_error_trap(watcher);
    XWindowAttributes attributes;
    XGetWindowAttributes(watcher, old_window, &attributes);
    return end_x_error_trap(watcher);
  }));

  Display* display = XOpenDisplay(server.name.c_str());
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  const Window window = make_window(display, 0, 0, 200, 150, WhitePixel(display, screen));
  ASSERT_EQ(window, old_window);
  GC gc = DefaultGC(display, screen);
  XSetForeground(display, gc, BlackPixel(display, screen));
  XFillRectangle(display, window, gc, 0, 0, 200, 150);
  clear_composited_areas(display, window);
  // the old shape's shadow margin, which a stale area would clear to the white background
  EXPECT_EQ(read_pixel(display, window, 100, 20), 0u);
  EXPECT_EQ(read_pixel(display, window, 20, 75), 0u);
  XCloseDisplay(display);
  XCloseDisplay(watcher);
  stop_xvfb(server);
}

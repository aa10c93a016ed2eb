// gtest before Xlib, whose macros clash with its names
#include <gtest/gtest.h>

#include "draw/backbuffer.h"

#include "shell/options.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

constexpr unsigned long red = pack_rgb(255, 0, 0);
constexpr unsigned long blue = pack_rgb(0, 0, 255);
constexpr unsigned long green = pack_rgb(0, 255, 0);

// A mapped window showing red on its left half and blue on its right half.
struct BackBufferTest : testing::Test {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  const int width = 120, height = 80;

  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    show_window();
  }
  void show_window() {
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, width, height, 0, 0,
                                 WhitePixel(display, DefaultScreen(display)));
    gc = XCreateGC(display, window, 0, nullptr);
    XMapWindow(display, window);
    XSync(display, False);
    reset_back_buffer();
    draw_pattern();
  }
  void TearDown() override {
    reset_back_buffer();
    if (display) XCloseDisplay(display);
  }

  void fill(unsigned long pixel, int x, int y, int w, int h) {
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, window, gc, x, y, w, h);
  }
  void draw_pattern() {
    fill(red, 0, 0, width / 2, height);
    fill(blue, width / 2, 0, width - width / 2, height);
  }
  unsigned long pixel(int x, int y) { return read_pixel(display, window, x, y); }
  // The events that have come, as the event loop sees them.
  void feed_events() {
    XSync(display, False);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      note_back_buffer_event(event);
    }
  }
  // The first Expose finds no buffer; the frame drawn for it ends with the snapshot.
  void first_frame() {
    EXPECT_FALSE(restore_exposed(display, window, 0, 0, width, height));
    draw_pattern();
    snapshot_frame(display, window);
  }
};

TEST_F(BackBufferTest, ImmediateModeNeverKeepsAPixmap) {
  set_render_mode(RenderMode::immediate);
  first_frame();
  EXPECT_EQ(back_buffer().pixmap, 0u);
  EXPECT_TRUE(back_buffer().exposed);
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, width, height));
}

TEST_F(BackBufferTest, NoSnapshotBeforeTheFirstExpose) {
  set_render_mode(RenderMode::retained);
  snapshot_frame(display, window);
  EXPECT_EQ(back_buffer().pixmap, 0u);
}

TEST_F(BackBufferTest, RetainedRestoresTheWholeWindow) {
  set_render_mode(RenderMode::retained);
  first_frame();
  ASSERT_NE(back_buffer().pixmap, 0u);
  EXPECT_TRUE(back_buffer().valid);
  EXPECT_EQ(back_buffer().width, width);
  EXPECT_EQ(back_buffer().height, height);
  fill(green, 0, 0, width, height);
  EXPECT_TRUE(restore_exposed(display, window, 5, 5, 2, 2));  // a small exposure, the whole copy
  EXPECT_EQ(pixel(0, 0), red);
  EXPECT_EQ(pixel(59, 79), red);
  EXPECT_EQ(pixel(60, 0), blue);
  EXPECT_EQ(pixel(119, 79), blue);
}

TEST_F(BackBufferTest, DirtyCopiesTheClippedRectangleOnly) {
  set_render_mode(RenderMode::dirty);
  first_frame();
  struct Case {
    const char* name;
    int x, y, w, h;
    int last_copied;  // pixels (n, n) up to this one are restored, beyond it stay green
  };
  const Case cases[] = {
      {"reaching past the top-left corner", -10, -10, 30, 30, 19},
      {"inside", 0, 0, 5, 5, 4},
      {"empty rectangle copies everything", 3, 3, 0, 0, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(green, 0, 0, width, height);
    EXPECT_TRUE(restore_exposed(display, window, c.x, c.y, c.w, c.h));
    EXPECT_EQ(pixel(0, 0), red);
    EXPECT_EQ(pixel(c.last_copied, c.last_copied), c.last_copied < width / 2 ? red : blue);
    if (c.last_copied + 1 < height) {
      EXPECT_EQ(pixel(c.last_copied + 1, c.last_copied + 1), green);
      EXPECT_EQ(pixel(c.last_copied + 1, 0), green);
    }
  }
  fill(green, 0, 0, width, height);
  EXPECT_TRUE(restore_exposed(display, window, 200, 200, 10, 10));  // wholly outside: nothing copied
  EXPECT_EQ(pixel(0, 0), green);
}

TEST_F(BackBufferTest, ResizeInvalidatesUntilTheNextSnapshot) {
  set_render_mode(RenderMode::retained);
  first_frame();
  const Pixmap before = back_buffer().pixmap;
  ASSERT_NE(before, 0u);
  XResizeWindow(display, window, 150, 90);
  XSync(display, False);
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, 150, 90));
  EXPECT_FALSE(back_buffer().valid);
  snapshot_frame(display, window);
  EXPECT_TRUE(back_buffer().valid);
  EXPECT_EQ(back_buffer().width, 150);
  EXPECT_EQ(back_buffer().height, 90);
  EXPECT_TRUE(restore_exposed(display, window, 0, 0, 150, 90));
}

TEST_F(BackBufferTest, NoSnapshotWhileNotViewable) {
  set_render_mode(RenderMode::retained);
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, width, height));
  XUnmapWindow(display, window);
  XSync(display, False);
  snapshot_frame(display, window);
  EXPECT_EQ(back_buffer().pixmap, 0u);
  EXPECT_FALSE(back_buffer().valid);
}

TEST_F(BackBufferTest, AnotherWindowIsNotAnsweredFromTheBuffer) {
  set_render_mode(RenderMode::retained);
  first_frame();
  Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 200, 10, width, height, 0, 0, 0);
  XMapWindow(display, other);
  XSync(display, False);
  EXPECT_FALSE(restore_exposed(display, other, 0, 0, width, height));
  snapshot_frame(display, other);  // a new window: the old copy is stale
  EXPECT_EQ(back_buffer().window, other);
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, width, height));
}

// Parts of the buffer that a copy could not fill, because a window covered them: an Expose that
// touches them is redrawn, one elsewhere is still copied. The buffer made while covered never
// got those pixels; a copy taken once the cover is gone fills them.
TEST_F(BackBufferTest, WhatACopyCouldNotTakeIsRedrawn) {
  for (RenderMode mode : {RenderMode::dirty, RenderMode::retained}) {
    SCOPED_TRACE(mode == RenderMode::dirty ? "dirty" : "retained");
    reset_back_buffer();
    set_render_mode(mode);
    // over the window's right 60 by 40 pixels at the top
    Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 70, 10, 60, 40, 0, 0, 0);
    XMapRaised(display, cover);
    XSync(display, False);
    first_frame();
    feed_events();
    EXPECT_FALSE(restore_exposed(display, window, 80, 10, 10, 10));  // under the cover
    EXPECT_FALSE(restore_exposed(display, window, 50, 30, 20, 20));  // reaching under it
    EXPECT_TRUE(restore_exposed(display, window, 0, 50, 10, 10));
    XDestroyWindow(display, cover);
    XSync(display, False);
    feed_events();
    draw_pattern();
    snapshot_frame(display, window);
    feed_events();
    fill(green, 0, 0, width, height);
    EXPECT_TRUE(restore_exposed(display, window, 80, 10, 10, 10));
    EXPECT_EQ(pixel(85, 15), blue);
  }
}

// An exposure that the server sent before the last copy was taken: the frame may have been
// drawn over the window before the exposure lost it, and the copy taken what the server filled in.
TEST_F(BackBufferTest, AnExposureOlderThanTheCopyIsRedrawn) {
  set_render_mode(RenderMode::dirty);
  XSelectInput(display, window, ExposureMask);
  first_frame();
  feed_events();
  Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 30, 30, 0, 0, 0);
  XMapRaised(display, cover);
  XDestroyWindow(display, cover);
  snapshot_frame(display, window);  // the Expose is on its way
  XSync(display, False);
  feed_events();
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, 30, 30));
  EXPECT_TRUE(restore_exposed(display, window, 60, 40, 30, 30));
}

TEST_F(BackBufferTest, AFrameDrawnWhileUnmappedIsRedrawn) {
  set_render_mode(RenderMode::retained);
  first_frame();
  XUnmapWindow(display, window);
  XSync(display, False);
  snapshot_frame(display, window);  // the frame went nowhere
  XMapWindow(display, window);
  XSync(display, False);
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, width, height));
}

// A server short of memory: the window goes without a buffer, its exposures redrawn, until a
// resize or back_buffer_retry_frames frames later the pixmap is asked for again.
struct RefusedBackBufferTest : BackBufferTest {
  RefusingXvfb server;
  void SetUp() override {
    ASSERT_TRUE(start_refusing_xvfb(server));
    display = XOpenDisplay(server.server.name.c_str());
    ASSERT_NE(display, nullptr);
    show_window();
  }
  void TearDown() override {
    BackBufferTest::TearDown();
    stop_refusing_xvfb(server);
  }
  void frame() {
    draw_pattern();
    snapshot_frame(display, window);
  }
};

TEST_F(RefusedBackBufferTest, ExposuresAreRedrawnUntilTheServerGivesAPixmap) {
  for (RenderMode mode : {RenderMode::retained, RenderMode::dirty}) {
    SCOPED_TRACE(mode == RenderMode::dirty ? "dirty" : "retained");
    reset_back_buffer();
    set_render_mode(mode);
    refuse_pixmaps(server);
    first_frame();
    feed_events();  // the refusal has come: the process goes on
    EXPECT_FALSE(restore_exposed(display, window, 0, 0, width, height));
    EXPECT_EQ(back_buffer().pixmap, 0u);

    // asked again after so many frames, not before
    allow_pixmaps(server);
    for (int i = 1; i < back_buffer_retry_frames; ++i) frame();
    EXPECT_EQ(back_buffer().pixmap, 0u);
    frame();
    feed_events();
    ASSERT_NE(back_buffer().pixmap, 0u);
    fill(green, 0, 0, width, height);
    EXPECT_TRUE(restore_exposed(display, window, 0, 0, width, height));
    EXPECT_EQ(pixel(5, 5), red);
  }
}

TEST_F(RefusedBackBufferTest, ANewSizeAsksAgainAtOnce) {
  set_render_mode(RenderMode::retained);
  refuse_pixmaps(server);
  first_frame();
  feed_events();
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, width, height));
  frame();  // refused a moment ago: not asked
  EXPECT_EQ(back_buffer().pixmap, 0u);
  // still refused at the new size, then given at the next
  XResizeWindow(display, window, 150, 90);
  XSync(display, False);
  frame();
  feed_events();
  EXPECT_FALSE(restore_exposed(display, window, 0, 0, 150, 90));
  allow_pixmaps(server);
  XResizeWindow(display, window, 140, 90);
  XSync(display, False);
  frame();
  feed_events();
  EXPECT_TRUE(restore_exposed(display, window, 0, 0, 140, 90));
}

}  // namespace

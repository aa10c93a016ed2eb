// The tracked window's record follows its structure events, and the end-of-frame snapshot
// follows the record: a resize gives a back buffer of the new size, an unmapped window none.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "draw/backbuffer.h"
#include "draw/paint.h"
#include "draw/frame_list.h"
#include "draw/tracked_window.h"
#include "shell/options.h"

#include "render_support.h"
#include "support/xwindow.h"

namespace {

class Tracked : public testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    set_render_mode(RenderMode::retained);
    reset_back_buffer();
    window = make_window(display, 0, 0, 300, 200, 0x2e3440, false);
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    track_window(display, window, 300, 200, 0x2e3440);
  }
  void TearDown() override {
    forget_tracked_window();
    reset_back_buffer();
    if (display) XCloseDisplay(display);
  }
  // Feeds the events until `done` holds.
  void feed_until(const char* what, const std::function<bool()>& done) {
    EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] {
      XSync(display, False);
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        note_window_event(event);
      }
      return done();
    })) << what;
  }
  const TrackedWindow& record() { return *tracked_window(display, window); }

  Display* display = nullptr;
  Window window = 0;
};

TEST_F(Tracked, SnapshotFollowsMapResizeAndUnmap) {
  ASSERT_NE(tracked_window(display, window), nullptr);
  EXPECT_EQ(tracked_window(display, window + 1), nullptr);
  EXPECT_EQ(record().map, MapState::unknown);
  XMapWindow(display, window);
  feed_until("mapped", [&] { return record().map == MapState::viewable; });
  restore_exposed(display, window, 0, 0, 300, 200);
  snapshot_frame(display, window);
  EXPECT_TRUE(back_buffer().valid);
  EXPECT_EQ(back_buffer().width, 300);

  XResizeWindow(display, window, 320, 240);
  feed_until("resized", [&] { return record().width == 320; });
  EXPECT_EQ(record().height, 240);
  EXPECT_TRUE(record().copy.kept.empty());
  snapshot_frame(display, window);
  EXPECT_EQ(back_buffer().width, 320);
  EXPECT_EQ(back_buffer().height, 240);

  XUnmapWindow(display, window);
  feed_until("unmapped", [&] { return record().map == MapState::hidden; });
  reset_back_buffer();
  restore_exposed(display, window, 0, 0, 320, 240);
  snapshot_frame(display, window);
  EXPECT_EQ(back_buffer().pixmap, 0u);
}

// Where the window lies on the screen: its configure notifications say while the root is its
// parent, a window manager's own ones (sent, in root coordinates) once it has a frame; else the
// server is asked.
TEST_F(Tracked, KnowsThePartOnTheScreen) {
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  XMapWindow(display, window);
  XMoveWindow(display, window, -100, 50);
  feed_until("moved", [&] { return record().placed && record().root_x == -100; });
  TrackedWindow& t = *tracked_window(display, window);
  EXPECT_EQ(on_screen_part(t), (PixelRect{100, 0, 300, 200}));

  auto configure = [&](bool sent, int x, int y) {
    XEvent e{};
    e.type = ConfigureNotify;
    e.xconfigure.send_event = sent;
    e.xconfigure.event = e.xconfigure.window = window;
    e.xconfigure.x = x;
    e.xconfigure.y = y;
    e.xconfigure.width = 300;
    e.xconfigure.height = 200;
    note_window_event(e);
  };
  XEvent reparent{};
  reparent.type = ReparentNotify;
  reparent.xreparent.event = reparent.xreparent.window = window;
  reparent.xreparent.parent = window + 1;  // a frame of the manager's
  note_window_event(reparent);
  EXPECT_FALSE(t.placed);
  configure(false, 4, 20);  // in the frame
  EXPECT_FALSE(t.placed);
  configure(true, screen_width - 50, 10);
  EXPECT_EQ(on_screen_part(t), (PixelRect{0, 0, 50, 200}));
  // not told: asked
  configure(false, 4, 20);
  EXPECT_EQ(on_screen_part(t), (PixelRect{100, 0, 300, 200}));
}

TEST_F(Tracked, ExposedPixelsAreForgotten) {
  XMapWindow(display, window);
  feed_until("mapped", [&] { return record().map == MapState::viewable; });
  TrackedWindow& t = *tracked_window(display, window);
  keep_rect(t.copy, {0, 0, 100, 100});
  note_fill(t.copy, {0, 0, 100, 100}, 0x2e3440);
  XEvent expose{};
  expose.type = Expose;
  expose.xexpose.window = window;
  expose.xexpose.x = 10;
  expose.xexpose.y = 10;
  expose.xexpose.width = 5;
  expose.xexpose.height = 5;
  note_window_event(expose);
  EXPECT_EQ(t.copy.kept[0].at(12, 12), word_unknown);
  EXPECT_EQ(t.copy.kept[0].at(15, 15), 0x2e3440u);
}

// What a new window knows once mapped and drawn into: its background where nothing was drawn,
// fills and one-pixel outlines as their pixels, text and wider outlines as marks. The map's
// exposure came before the drawing and forgets none of it; every known word is what it shows.
TEST_F(Tracked, ANewWindowKnowsItsBackgroundAndTheOutlines) {
  XMapWindow(display, window);
  const int screen = DefaultScreen(display);
  GC gc = DefaultGC(display, screen);
  XSetForeground(display, gc, 0x88c0d0);
  paint_fill(display, window, gc, 10, 10, 50, 30);
  XSetForeground(display, gc, 0xeceff4);
  set_line_width(display, gc, 1);
  paint_rectangle(display, window, gc, 100, 20, 60, 40);
  set_line_width(display, gc, 0);
  paint_rectangle(display, window, gc, 180, 20, 60, 40);
  set_line_width(display, gc, 3);
  paint_rectangle(display, window, gc, 20, 100, 60, 40);
  set_line_width(display, gc, 1);
  XFontStruct* font = XLoadQueryFont(display, "fixed");
  ASSERT_NE(font, nullptr);
  paint_text(display, window, gc, font, 0xeceff4, 150, 150, "text");
  feed_until("mapped and exposed", [&] { return record().map == MapState::viewable; });
  TrackedWindow& t = *tracked_window(display, window);
  const KeptRect& all = keep_rect(t.copy, {0, 0, 300, 200});
  const std::vector<unsigned long> shown = read_pixels(display, window, 0, 0, 300, 200);
  int known = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const std::uint32_t w = all.at(x, y);
      if (!word_known(w)) continue;
      ++known;
      ASSERT_EQ(w, shown[static_cast<std::size_t>(y) * 300 + x] & 0xffffff) << x << ", " << y;
    }
  EXPECT_EQ(all.at(250, 150), 0x2e3440u);
  EXPECT_EQ(all.at(30, 20), 0x88c0d0u);
  for (int x : {100, 160, 180, 240}) EXPECT_EQ(all.at(x, 40), 0xeceff4u) << x;
  EXPECT_EQ(all.at(130, 40), 0x2e3440u);  // inside an outline
  EXPECT_TRUE(word_marked(all.at(20, 120)));
  EXPECT_TRUE(word_marked(all.at(152, 147)));
  EXPECT_GT(known, 300 * 200 - 4000);  // all but the bounds of the two marks
  XFreeFont(display, font);
}

// An exposure after the drawing forgets what it exposed.
TEST_F(Tracked, AnExposureAfterDrawingForgets) {
  XMapWindow(display, window);
  feed_until("mapped", [&] { return record().map == MapState::viewable; });
  const int screen = DefaultScreen(display);
  XSetForeground(display, DefaultGC(display, screen), 0x88c0d0);
  paint_fill(display, window, DefaultGC(display, screen), 0, 0, 300, 200);
  TrackedWindow& t = *tracked_window(display, window);
  keep_rect(t.copy, {0, 0, 100, 100});
  // a window mapped over it and gone again: the server repaints what it covered
  const Window cover = make_window(display, 0, 0, 20, 20, 0xffffff, false);
  XMapRaised(display, cover);
  XDestroyWindow(display, cover);
  feed_until("exposed", [&] { return t.copy.kept[0].at(10, 10) == word_unknown; });
  EXPECT_EQ(t.copy.kept[0].at(50, 50), 0x88c0d0u);
}

}  // namespace

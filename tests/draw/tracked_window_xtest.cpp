// The tracked window's record follows its structure events, and the end-of-frame snapshot
// follows the record: a resize gives a back buffer of the new size, an unmapped window none.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "draw/backbuffer.h"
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

}  // namespace

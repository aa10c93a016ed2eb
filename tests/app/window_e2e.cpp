// The main window driven by real X clients: clicks, keys and motion reach the widgets in the
// fixed order, and only consumed events repaint.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "support/hopmon.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

const std::string stop_line = "hopmon: stopped after ";

// A mark drawn by the test into hopmon's status line; every frame clears that area.
// A mark the test paints into hopmon's window; a frame sends only what the window does not show
// already, so the mark goes only where the frame draws something that changed.
struct Mark {
  static constexpr int size = 12;
  static inline int x = 900, y = 46;
  static void draw(HopmonRun& run) {
    GC gc = XCreateGC(run.display, run.window, 0, nullptr);
    XSetForeground(run.display, gc, 0xff0000);
    XFillRectangle(run.display, run.window, gc, x, y, size, size);
    XFreeGC(run.display, gc);
    XSync(run.display, False);
  }
  static bool present(HopmonRun& run) { return read_pixel(run.display, run.window, x + 5, y + 5) == 0xff0000UL; }
};

// Starts hopmon, waits for its first round, stops the watch so no tick repaints, and parks the
// pointer outside every widget.
void start_quiet(HopmonRun& run, const std::vector<std::string>& args = {}) {
  ASSERT_TRUE(start_hopmon(run, args));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  ASSERT_TRUE(click_at(run, 535, 562));  // Stop
  ASSERT_TRUE(wait_for_output(run, stop_line));
  ASSERT_TRUE(xdo({"mousemove", "--window", std::to_string(run.window), "950", "670"}));
}

// True when the mark survives `settle` (no frame was drawn meanwhile).
bool mark_survives(HopmonRun& run, int settle_ms = 700) {
  return !wait_until(std::chrono::milliseconds(settle_ms), [&] { return !Mark::present(run); });
}

TEST(Window, ButtonClickRunsItsActionOnce) {
  HopmonRun run;
  start_quiet(run);
  EXPECT_EQ(count_occurrences(read_file(run.child.out_path), stop_line), 1);
  // a second Stop with the watch stopped prints nothing
  ASSERT_TRUE(click_at(run, 535, 562));
  EXPECT_FALSE(wait_for_output(run, stop_line, 2, 1000));
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Window, PressInsideReleaseOutsideDoesNotClick) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  const std::string w = std::to_string(run.window);
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "535", "562", "mousedown", "1"}));
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "700", "650", "mouseup", "1"}));
  EXPECT_FALSE(wait_for_output(run, stop_line, 1, 1500));
  ASSERT_TRUE(click_at(run, 535, 562));
  EXPECT_TRUE(wait_for_output(run, stop_line));
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Window, UnconsumedEventsCauseNoRedraw) {
  HopmonRun run;
  start_quiet(run);
  const std::string w = std::to_string(run.window);
  ASSERT_TRUE(wait_until(std::chrono::seconds(5), [&] {
    Mark::draw(run);
    return mark_survives(run, 300);
  }));
  // a key that no focused widget takes (the Stop button only takes Return and space)
  ASSERT_TRUE(xdo({"key", "--window", w, "a"}));
  EXPECT_TRUE(mark_survives(run));
  // a middle click on the graph focuses it but is not consumed; the pointer is moved first
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "480", "180"}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(5), [&] {
    Mark::draw(run);
    return mark_survives(run, 300);
  }));
  ASSERT_TRUE(xdo({"click", "2"}));
  EXPECT_TRUE(mark_survives(run));
  // a motion over the graph is consumed, and its frame draws the crosshair's old place again
  Mark::x = 475;
  Mark::y = 175;
  Mark::draw(run);
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "490", "190"}));
  EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return !Mark::present(run); }));
  Mark::x = 900;
  Mark::y = 46;
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Window, SpaceAfterAButtonClickGoesToTheEntryClickedLast) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  const std::string w = std::to_string(run.window);
  ASSERT_TRUE(click_at(run, 360, 562));  // into the entry, right of its text: caret at the end
  ASSERT_TRUE(click_at(run, 435, 562));  // Refresh
  ASSERT_TRUE(click_at(run, 360, 562));  // back into the entry, which takes the keys from Refresh
  ASSERT_TRUE(xdo({"type", "--window", w, "x y"}));
  ASSERT_TRUE(click_at(run, 435, 562));
  ASSERT_TRUE(wait_for_output(run, "\ny "));
  const std::string out = read_file(run.child.out_path);
  const std::size_t row = out.rfind("\n127.0.0.1x ");
  ASSERT_NE(row, std::string::npos) << out;
  EXPECT_EQ(out.find("\ny ", row), out.find('\n', row + 1)) << out;
  EXPECT_EQ(close_hopmon(run), 0);
}

// Pixels of the graph's axis colour on the plot row y = 180, away from the plot frame.
int axis_pixels_on_row(HopmonRun& run) {
  std::vector<unsigned long> row = read_pixels(run.display, run.window, 100, 180, 800, 1);
  int n = 0;
  for (unsigned long p : row) n += p == pack_rgb(150, 150, 150);
  return n;
}

TEST(Window, MotionWhileDragSelectingGoesToTheEntryOnly) {
  HopmonRun run;
  start_quiet(run);
  const std::string w = std::to_string(run.window);
  // control: plain motion over the plot draws the crosshair
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "480", "180"}));
  EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return axis_pixels_on_row(run) > 100; }));
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "950", "670"}));
  EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return axis_pixels_on_row(run) == 0; }));
  // a drag started in the entry keeps the motion to itself
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "200", "562", "mousedown", "1"}));
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "470", "180"}));
  ASSERT_TRUE(xdo({"mousemove", "--window", w, "480", "180"}));
  EXPECT_FALSE(wait_until(std::chrono::milliseconds(1000), [&] { return axis_pixels_on_row(run) > 0; }));
  ASSERT_TRUE(xdo({"mouseup", "1"}));
  EXPECT_EQ(close_hopmon(run), 0);
}

}  // namespace

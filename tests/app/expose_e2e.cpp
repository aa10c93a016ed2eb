// How the real binary answers an exposure in each render mode, seen from outside: marks that
// the test paints into hopmon's window show what was drawn again. A frame sends only what the
// window lost or what changed, so a mark elsewhere stays; a copy from the back buffer repaints
// the whole window, or only the exposed rectangle.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "support/hopmon.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

struct Spot {
  int x, y;
};
const Spot status_line{900, 46};  // cleared by a frame that draws it again, drawn by no widget
const Spot corner{945, 655};      // outside every widget: only a copy of the whole window repaints it
const Spot exposed{600, 450};     // inside the rectangle that the test exposes (the host table)

void paint(HopmonRun& run, Spot at) {
  GC gc = XCreateGC(run.display, run.window, 0, nullptr);
  XSetForeground(run.display, gc, 0xff0000);
  XFillRectangle(run.display, run.window, gc, at.x, at.y, 10, 10);
  XFreeGC(run.display, gc);
}

bool painted(HopmonRun& run, Spot at) { return read_pixel(run.display, run.window, at.x + 4, at.y + 4) == 0xff0000UL; }

// Covers part of hopmon's window with a window of the test's own and takes it away again.
void expose_rectangle(HopmonRun& run) {
  XDestroyWindow(run.display, map_cover(run.display, run.window, 550, 400, 120, 100));
  XSync(run.display, False);
}

// Runs hopmon in `mode`, stops the watch so no tick repaints, parks the pointer, paints the
// three marks and exposes the rectangle. Returns which marks survived.
struct Outcome {
  bool status_line, corner, exposed;
};
Outcome run_mode(const std::string& mode) {
  HopmonRun run;
  Outcome outcome{};
  EXPECT_TRUE(start_hopmon(run, {"--render-mode", mode}));
  EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  EXPECT_TRUE(click_at(run, 535, 562));  // Stop
  EXPECT_TRUE(wait_for_output(run, "hopmon: stopped after "));
  EXPECT_TRUE(xdo({"mousemove", "--window", std::to_string(run.window), "950", "20"}));
  // wait until the pointer's frames are over: a painted status mark then stays
  EXPECT_TRUE(wait_until(std::chrono::seconds(10), [&] {
    paint(run, status_line);
    XSync(run.display, False);
    return !wait_until(std::chrono::milliseconds(400), [&] { return !painted(run, status_line); });
  }));
  paint(run, corner);
  paint(run, exposed);
  XSync(run.display, False);
  expose_rectangle(run);
  // the answer to the exposure has arrived once the exposed mark is gone
  EXPECT_TRUE(wait_until(std::chrono::seconds(10), [&] { return !painted(run, exposed); }));
  wait_until(std::chrono::milliseconds(500), [] { return false; });
  outcome = {painted(run, status_line), painted(run, corner), painted(run, exposed)};
  EXPECT_EQ(close_hopmon(run), 0);
  return outcome;
}

TEST(Exposure, RetainedCopiesTheWholeBackBufferWithoutRedrawing) {
  Outcome o = run_mode("retained");
  EXPECT_FALSE(o.corner);       // the whole window was copied back
  EXPECT_FALSE(o.status_line);  // (the copy covers it too)
}

TEST(Exposure, DirtyCopiesOnlyTheExposedRectangle) {
  Outcome o = run_mode("dirty");
  EXPECT_TRUE(o.status_line);  // no frame was drawn
  EXPECT_TRUE(o.corner);       // and nothing outside the rectangle was copied
}

TEST(Exposure, ImmediateRedrawsTheFrame) {
  Outcome o = run_mode("immediate");
  // with no back buffer, a frame drew the exposed rectangle again (the exposed mark is gone),
  // and sent nothing that the window still showed
  EXPECT_TRUE(o.status_line);
  EXPECT_TRUE(o.corner);
}

// Stale pictures: part of the window is hidden (covered by a window of the test's own, or off
// the screen) while the graph changes under it; once it shows again, the window must be what a
// redraw of the same state draws, in every render mode, plain and themed.
enum class Hiding { covered, off_screen };

struct StaleCase {
  const char* name;
  const char* mode;
  const char* theme;  // empty: none
  Hiding hiding;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

// In the window's coordinates.
struct Box {
  int x, y, w, h;
};
const Box whole_window{0, 0, 960, 680};
const Box covered_box{200, 80, 500, 180};   // over the graph
const Box off_screen_box{0, 0, 400, 680};   // the window moved 400 pixels left of the screen
const Box on_screen_box{400, 0, 560, 680};  // the rest, which can be read meanwhile

// What the window shows in `box` once it stops changing and `ready` holds.
Pixels settled(HopmonRun& run, const Box& box, const std::function<bool(const Pixels&)>& ready = nullptr) {
  return settled_pixels(run.display, run.window, box.x, box.y, box.w, box.h, ready);
}

// Something is drawn in the box again: after it shows, the server fills it with the background.
bool drawn_in(const Pixels& pixels, const Box& box) {
  const unsigned long background = pixels[static_cast<std::size_t>(655) * 960 + 945];  // beside every widget
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x)
      if (pixels[static_cast<std::size_t>(y) * 960 + x] != background) return true;
  return false;
}

void expect_current_frame_after_hiding(const StaleCase& c) {
  HopmonRun run;
  std::vector<std::string> args = {"--render-mode", c.mode};
  if (*c.theme) args.insert(args.end(), {"--theme", c.theme});
  ASSERT_TRUE(start_hopmon(run, args));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  // over the status line, where the pointer changes nothing
  ASSERT_TRUE(xdo({"mousemove", "--window", std::to_string(run.window), "900", "50"}));
  const Box box = c.hiding == Hiding::covered ? covered_box : off_screen_box;
  settled(run, whole_window);

  // hide, change what the graph shows (the example data stop the watch), show again
  Window root = DefaultRootWindow(run.display), child = 0;
  int window_x = 0, window_y = 0;
  XTranslateCoordinates(run.display, run.window, root, 0, 0, &window_x, &window_y, &child);
  Window cover = 0;
  if (c.hiding == Hiding::covered) {
    cover = map_cover(run.display, run.window, box.x, box.y, box.w, box.h);
  } else {
    XMoveWindow(run.display, run.window, window_x - box.w, window_y);
    XSync(run.display, False);
  }
  ASSERT_TRUE(click_at(run, 675, 562));  // Show example data
  ASSERT_TRUE(wait_for_output(run, "example: ok"));
  ASSERT_TRUE(xdo({"mousemove", "--window", std::to_string(run.window), "900", "50"}));
  settled(run, c.hiding == Hiding::covered ? whole_window : on_screen_box);
  if (cover) {
    XDestroyWindow(run.display, cover);
  } else {
    XMoveWindow(run.display, run.window, window_x, window_y);
  }
  XSync(run.display, False);
  const Pixels shown = settled(run, whole_window, [&](const Pixels& p) { return drawn_in(p, box); });

  // the whole frame drawn again: a resize loses everything the window showed
  paint(run, status_line);
  XResizeWindow(run.display, run.window, 961, 680);
  XSync(run.display, False);
  XResizeWindow(run.display, run.window, 960, 680);
  XSync(run.display, False);
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] { return !painted(run, status_line); }));
  const Pixels redrawn = settled(run, whole_window);
  EXPECT_EQ(pixel_differences(redrawn, shown, 960), "");
  EXPECT_EQ(close_hopmon(run), 0);
}

class StalePicture : public testing::TestWithParam<StaleCase> {};

TEST_P(StalePicture, ShownAgainAsARedrawDrawsIt) { expect_current_frame_after_hiding(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ModesAndLooks, StalePicture,
    testing::Values(StaleCase{"RetainedCovered", "retained", "", Hiding::covered},
                    StaleCase{"RetainedCoveredThemed", "retained", "catppuccin-mocha", Hiding::covered},
                    StaleCase{"RetainedOffScreen", "retained", "", Hiding::off_screen},
                    StaleCase{"RetainedOffScreenThemed", "retained", "nord", Hiding::off_screen},
                    StaleCase{"DirtyCovered", "dirty", "", Hiding::covered},
                    StaleCase{"DirtyCoveredThemed", "dirty", "nord", Hiding::covered},
                    StaleCase{"DirtyOffScreen", "dirty", "", Hiding::off_screen},
                    StaleCase{"DirtyOffScreenThemed", "dirty", "catppuccin-mocha", Hiding::off_screen},
                    StaleCase{"ImmediateCovered", "immediate", "", Hiding::covered},
                    StaleCase{"ImmediateOffScreenThemed", "immediate", "nord", Hiding::off_screen}),
    [](const testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

}  // namespace

// How the real binary answers an exposure in each render mode, seen from outside: marks that
// the test paints into hopmon's window show whether the frame was redrawn (the status line is
// cleared by every frame) or copied back from the back buffer (the whole window, or only the
// exposed rectangle).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "support/hopmon.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

struct Spot {
  int x, y;
};
const Spot status_line{900, 46};  // cleared by every frame, drawn by no widget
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
  Window root = DefaultRootWindow(run.display);
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(run.display, run.window, root, 550, 400, &root_x, &root_y, &child);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  Window cover = XCreateWindow(run.display, root, root_x, root_y, 120, 100, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(run.display, cover);
  XSync(run.display, False);
  XDestroyWindow(run.display, cover);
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
  EXPECT_FALSE(o.status_line);  // a frame cleared it
  EXPECT_TRUE(o.corner);        // but nothing was copied over the window
}

}  // namespace

// The real binary where the server cannot do all it is asked: a window that reaches past the
// screen's edge, whose read-backs the server refuses whole, and a server short of pixmap memory
// (an Xvfb with the pixmaps_refused library preloaded). The window must show what a redraw of
// the same state shows on a server that can, and the program must go on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/hopmon.h"
#include "support/launch.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

constexpr int screen_width = 1280, screen_height = 1024;
constexpr int border = 1;  // of hopmon's window

// In the window's coordinates.
struct Box {
  int x, y, w, h;
};

// Beside every widget: only a copy of the whole window (or of a rectangle holding it) repaints it.
constexpr Box corner{945, 655, 10, 10};

// A program that ends under the test takes its window along, and the test's requests about the
// window then fail: the test goes on to report that.
int ignore_error(Display*, XErrorEvent*) { return 0; }

class ServerLimits : public testing::Test {
 protected:
  void SetUp() override {
    previous_handler = XSetErrorHandler(ignore_error);
    ASSERT_TRUE(start_refusing_xvfb(server));
  }
  void TearDown() override {
    stop_refusing_xvfb(server);
    XSetErrorHandler(previous_handler);
  }

  const std::string& display_name() const { return server.server.name; }

  bool xdo_here(const std::vector<std::string>& args) { return xdo(args, display_name()); }

  // hopmon in the mode and look (empty: none), showing the example data, the pointer parked
  // outside every place the tests move the window to.
  void start(HopmonRun& run, const std::string& mode, const std::string& theme) {
    Launch launch;
    launch.display_name = display_name();
    launch.args = {"--render-mode", mode};
    if (!theme.empty()) launch.args.insert(launch.args.end(), {"--theme", theme});
    ASSERT_TRUE(start_hopmon_with(run, launch));
    ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
    ASSERT_TRUE(click_at(run, 675, 562));  // Show example data
    ASSERT_TRUE(wait_for_output(run, "example: ok"));
    ASSERT_TRUE(xdo_here({"mousemove", std::to_string(screen_width - 5), std::to_string(screen_height - 5)}));
  }

  // What the box shows once it has settled and something is drawn in it: right after a map or
  // a resize the server shows the background until the frame comes.
  Pixels picture(HopmonRun& run, const Box& box) {
    return settled_pixels(run.display, run.window, box.x, box.y, box.w, box.h, [](const Pixels& p) {
      return std::find_if(p.begin(), p.end(), [&](unsigned long v) { return v != p.front(); }) != p.end();
    });
  }

  // Covers the part of the window with a window of the test's own and takes it away again.
  void expose(HopmonRun& run, const Box& box) {
    XDestroyWindow(run.display, map_cover(run.display, run.window, box.x, box.y, box.w, box.h));
    XSync(run.display, False);
  }

  void paint(HopmonRun& run, const Box& box) {
    GC gc = XCreateGC(run.display, run.window, 0, nullptr);
    XSetForeground(run.display, gc, 0xff00ff);  // a colour no frame draws
    XFillRectangle(run.display, run.window, gc, box.x, box.y, static_cast<unsigned>(box.w),
                   static_cast<unsigned>(box.h));
    XFreeGC(run.display, gc);
    XSync(run.display, False);
  }
  bool painted(HopmonRun& run, const Box& box) {
    return read_pixel(run.display, run.window, box.x + box.w / 2, box.y + box.h / 2) == 0xff00ffUL;
  }

  // Whether an exposure of the whole window is answered from the back buffer: a redraw leaves
  // a mark beside the widgets, a copy of the window covers it.
  bool exposure_copied_back(HopmonRun& run, int width, int height) {
    paint(run, corner);
    expose(run, {0, 0, width, height});
    return wait_until(std::chrono::seconds(5), [&] { return !painted(run, corner); });
  }

  void remap(HopmonRun& run) {
    XUnmapWindow(run.display, run.window);
    XSync(run.display, False);
    XMapWindow(run.display, run.window);
    XSync(run.display, False);
  }

  void resize(HopmonRun& run, int width, int height) {
    XResizeWindow(run.display, run.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(run.display, False);
  }

  RefusingXvfb server;
  XErrorHandler previous_handler = nullptr;
};

}  // namespace

// Placed with its outer corner at (x, y), the window shows its frames in the part on the screen.
struct EdgeCase {
  const char* name;
  const char* mode;
  const char* theme;
  int x, y;
  bool refused;  // the server refuses every pixmap: no back buffer, no stored shapes
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class ScreenEdge : public ServerLimits, public testing::WithParamInterface<EdgeCase> {};

TEST_P(ScreenEdge, TheVisiblePartShowsWhatTheWindowShowsOnTheScreen) {
  const EdgeCase& c = GetParam();
  if (c.refused) refuse_pixmaps(server);
  HopmonRun run;
  ASSERT_NO_FATAL_FAILURE(start(run, c.mode, c.theme));
  // the same state redrawn wholly on the screen
  remap(run);
  const Pixels on_screen = picture(run, {0, 0, 960, 680});

  XMoveWindow(run.display, run.window, c.x, c.y);
  XSync(run.display, False);
  const int left = std::max(0, -(c.x + border)), top = std::max(0, -(c.y + border));
  const Box visible{left, top, std::min(960, screen_width - (c.x + border)) - left,
                    std::min(680, screen_height - (c.y + border)) - top};
  if (c.refused) {
    // the entry's row, across the window
    expose(run, {visible.x, 530, visible.w, 60});
  } else {
    remap(run);
  }
  const Pixels shown = picture(run, visible);

  Pixels want;
  for (int y = visible.y; y < visible.y + visible.h; ++y)
    for (int x = visible.x; x < visible.x + visible.w; ++x)
      want.push_back(on_screen[static_cast<std::size_t>(y) * 960 + x]);
  EXPECT_EQ(pixel_differences(want, shown, visible.w), "");
  EXPECT_EQ(close_hopmon(run), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ScreenEdge,
    testing::Values(EdgeCase{"PastRightAndBottom", "immediate", "nord", 425, 152, false},
                    EdgeCase{"PastLeft", "immediate", "nord", -300, 100, false},
                    EdgeCase{"PastLeftAndTopRefused", "retained", "nord", -76, -424, true}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// When the server refuses the back buffer, and what must still hold.
enum class Refusal {
  from_start,   // every pixmap, from before the program starts
  from_resize,  // every pixmap, from a resize on
  for_a_while,  // every pixmap from the start, then none
};

struct RefusalCase {
  const char* name;
  const char* mode;
  const char* theme;
  Refusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedBackBuffer : public ServerLimits, public testing::WithParamInterface<RefusalCase> {
 protected:
  // What the whole window shows after an exposure, on this server refusing as the case says or
  // refusing nothing; then, where the refusal ends, whether the program obtains a back buffer
  // again. The program must end as it always does.
  Pixels run_case(bool refusing, bool* copied_back_later = nullptr) {
    const RefusalCase& c = GetParam();
    const bool resized = c.refusal == Refusal::from_resize;
    const int width = resized ? 1000 : 960, height = resized ? 700 : 680;
    if (refusing && !resized) refuse_pixmaps(server);
    HopmonRun run;
    start(run, c.mode, c.theme);
    if (HasFatalFailure()) return {};
    if (resized) {
      if (refusing) refuse_pixmaps(server);
      resize(run, width, height);
      picture(run, {0, 0, width, height});
    }
    expose(run, {0, 0, width, height});
    const Pixels shown = picture(run, {0, 0, width, height});
    if (refusing && c.refusal != Refusal::from_start) {
      allow_pixmaps(server);
      int now_width = width;
      if (resized) {
        now_width -= 20;
        resize(run, now_width, height);
      } else {
        // frames: pointer motions over the status line, where they change nothing
        std::vector<std::string> moves;
        for (int i = 0; i < 70; ++i)
          moves.insert(moves.end(),
                       {"mousemove", "--window", std::to_string(run.window), std::to_string(880 + i % 2), "50"});
        EXPECT_TRUE(xdo_here(moves));
        EXPECT_TRUE(xdo_here({"mousemove", std::to_string(screen_width - 5), std::to_string(screen_height - 5)}));
      }
      picture(run, {0, 0, now_width, height});
      *copied_back_later = exposure_copied_back(run, now_width, height);
    }
    EXPECT_EQ(close_hopmon(run), 0);
    return shown;
  }
};

TEST_P(RefusedBackBuffer, PicturesAreThoseOfAServerThatRefusesNothing) {
  bool copied_back_later = false;
  const Pixels refused = run_case(true, &copied_back_later);
  if (HasFatalFailure()) return;
  const Pixels want = run_case(false);
  EXPECT_EQ(pixel_differences(want, refused, GetParam().refusal == Refusal::from_resize ? 1000 : 960), "");
  if (GetParam().refusal != Refusal::from_start) {
    EXPECT_TRUE(copied_back_later) << "no back buffer once the server had memory again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedBackBuffer,
    testing::Values(RefusalCase{"FromTheStartRetained", "retained", "", Refusal::from_start},
                    RefusalCase{"FromTheStartDirtyThemed", "dirty", "nord", Refusal::from_start},
                    RefusalCase{"FromALaterResizeRetainedThemed", "retained", "catppuccin-mocha",
                                Refusal::from_resize},
                    RefusalCase{"FromALaterResizeDirty", "dirty", "", Refusal::from_resize},
                    RefusalCase{"ForAWhileRetainedThemed", "retained", "nord", Refusal::for_a_while},
                    RefusalCase{"ForAWhileDirty", "dirty", "", Refusal::for_a_while}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

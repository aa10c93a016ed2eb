// Frames blended over the window's client-side copy and sent in part (only what the window does
// not show already) against frames blended over read-backs and sent whole (the testing hooks of
// draw/render_testing.h and draw/frame_list.h), in every look, render mode and state of the
// window: the pixels must be the same, and every pixel the copy claims to know must be what the
// window shows. Counts of read-backs show that a warm frame asks the server nothing.
#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/watch.h"
#include "draw/backbuffer.h"
#include "draw/frame_list.h"
#include "draw/render_testing.h"
#include "draw/stored_shapes.h"
#include "draw/tracked_window.h"
#include "shell/options.h"
#include "shell/theme.h"
#include "support/hopmon.h"
#include "support/process.h"
#include "support/fresh_session.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

// What the server has sent: noted as the frames need it, or handled as the event loop does.
void drain_events(bool as_the_loop = false) {
  Display* display = session().display;
  XSync(display, False);
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (as_the_loop)
      handle_event(event);
    else
      note_window_event(event);
  }
}

// A fresh main window in the look (empty: none), shown and exposed once, as start-up leaves it.
void open_window(const std::string& theme, RenderMode mode) {
  shared_xvfb();
  set_render_mode(mode);
  fresh_session_in_look(theme);
  open_built_window();
  if (testing::Test::HasFatalFailure()) return;
  Session& s = session();
  drain_events();
  restore_exposed(s.display, s.window, 0, 0, 960, 680);
}

std::vector<unsigned long> window_pixels(int width = 960, int height = 680) {
  Session& s = session();
  XSync(s.display, False);
  return read_pixels(s.display, s.window, 0, 0, width, height);
}

std::string first_difference(const std::vector<unsigned long>& want, const std::vector<unsigned long>& got,
                             int width = 960) {
  if (want.size() != got.size()) return "sizes differ";
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i] != got[i])
      return "(" + std::to_string(i % width) + ", " + std::to_string(i / width) + "): " +
             std::to_string(want[i]) + " wanted, " + std::to_string(got[i]) + " drawn";
  return "";
}

// Pixels the copy knows that the window does not show.
std::string copy_disagrees(const std::vector<unsigned long>& window, int width = 960) {
  const TrackedWindow* t = tracked_window(session().display, session().window);
  if (!t) return "window not tracked";
  for (const KeptRect& k : t->copy.kept)
    for (int y = k.rect.y0; y < k.rect.y1; ++y)
      for (int x = k.rect.x0; x < k.rect.x1; ++x) {
        const std::uint32_t word = k.at(x, y);
        const unsigned long shown = window[static_cast<std::size_t>(y) * width + x];
        if (word_known(word) && word != (shown & 0xffffff))
          return "(" + std::to_string(x) + ", " + std::to_string(y) + ") known as " + std::to_string(word) +
                 ", shown " + std::to_string(shown);
      }
  return "";
}

// The reference: every shape blended over read-backs, and every frame sent whole.
void reference_path(bool on) {
  set_shape_composite_from_server(on);
  set_frame_diff(!on);
}

// The pictures of one run of a scenario, one per step.
struct Pictures {
  std::vector<std::string> steps;
  std::vector<std::vector<unsigned long>> pixels;
};

// One frame; over the copy, every pixel the copy claims to know must be what the window shows.
void frame(Pictures& out, const char* step) {
  redraw_frame();
  drain_events();
  out.steps.push_back(step);
  out.pixels.push_back(window_pixels());
  EXPECT_EQ(copy_disagrees(out.pixels.back()), "") << step;
}

void send(int type, int x, int y) {
  Session& s = session();
  XEvent event{};
  event.type = type;
  event.xany.display = s.display;
  event.xany.window = s.window;
  if (type == MotionNotify) {
    event.xmotion.x = x;
    event.xmotion.y = y;
  } else {
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = 1;
  }
  dispatch_input(event);
}

// The example data or a live watch; the pointer over the graph, then the entry focused, then
// the pointer away; a round of the watch between. Each step draws one frame.
Pictures run_scenario(bool live) {
  Pictures out;
  if (live)
    start_watch();
  else
    show_example_data();
  drain_events();
  frame(out, "first frames");
  frame(out, "again");
  send(MotionNotify, 400, 150);
  frame(out, "crosshair and read-out");
  send(MotionNotify, 880, 270);
  frame(out, "read-out at the plot's right edge");
  if (live) {
    tick();
    drain_events();
    frame(out, "after a round");
  }
  send(ButtonPress, 200, 560);
  send(ButtonRelease, 200, 560);
  frame(out, "entry focused");
  frame(out, "again");
  send(MotionNotify, 100, 640);
  frame(out, "pointer below the widgets");
  return out;
}

// The same scenario in a fresh window, blended over the copy and over read-backs; returns the
// pictures over the copy.
template <typename Scenario>
Pictures expect_drawn_as_read_back(const std::string& theme, RenderMode mode, Scenario scenario,
                                   int width = 960) {
  open_window(theme, mode);
  const Pictures from_copy = scenario();
  reference_path(true);
  open_window(theme, mode);
  const Pictures read_back = scenario();
  reference_path(false);
  EXPECT_EQ(from_copy.pixels.size(), read_back.pixels.size());
  for (std::size_t i = 0; i < std::min(from_copy.pixels.size(), read_back.pixels.size()); ++i)
    EXPECT_EQ(first_difference(read_back.pixels[i], from_copy.pixels[i], width), "") << from_copy.steps[i];
  return from_copy;
}

void expect_drawn_as_read_back(const std::string& theme, RenderMode mode, bool live) {
  expect_drawn_as_read_back(theme, mode, [&] { return run_scenario(live); });
}

class FrameCopy : public testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = make_temp_dir("frame-copy");
    setenv("PATH", install_fake_ping(dir, fast_ping_body).c_str(), 1);
  }
  void TearDown() override {
    reference_path(false);
    set_stored_oversize(false);
  }
};

TEST_P(FrameCopy, EveryLookDrawsAsTheReadBack) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live watch" : "example data");
    expect_drawn_as_read_back(GetParam(), RenderMode::retained, live);
  }
}

// The render modes differ in the snapshot and in answering exposures, not in drawing.
TEST_F(FrameCopy, EveryRenderModeDrawsAsTheReadBack) {
  for (const char* theme : {"", "nord"})
    for (RenderMode mode : {RenderMode::immediate, RenderMode::dirty}) {
      SCOPED_TRACE(testing::Message() << "look '" << theme << "' mode " << static_cast<int>(mode));
      expect_drawn_as_read_back(theme, mode, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, FrameCopy,
                         testing::Values("", "github-dark", "one-dark", "dracula", "monokai", "tokyo-night",
                                         "catppuccin-mocha", "nord", "solarized-dark", "gruvbox-dark",
                                         "github-light", "catppuccin-latte", "solarized-light"));

// A pointer motion as the event loop handles it: dispatched, then a frame.
void motion(int x, int y) {
  send(MotionNotify, x, y);
  redraw_frame();
  drain_events(true);
}

// A window of the test's own over the window's (x, y, width, height).
struct Box {
  int x, y, width, height;
};
const Box header_boxes{560, 290, 200, 60};  // the table's right header boxes
const Box entry_row{0, 530, 960, 70};       // the label, entry and buttons

Window map_cover(const Box& box) {
  Session& s = session();
  return map_cover(s.display, s.window, box.x, box.y, box.width, box.height);
}

// The example data; the window resized to 700 x 600 (under the cover, if any), one motion, the
// cover removed, then the pictures of three more motions.
Pictures run_resized_under_cover(bool covered) {
  Session& s = session();
  show_example_data();
  drain_events(true);
  const Window cover = covered ? map_cover(header_boxes) : 0;
  drain_events(true);
  XResizeWindow(s.display, s.window, 700, 600);
  drain_events(true);
  motion(400, 150);
  if (cover) XDestroyWindow(s.display, cover);
  drain_events(true);
  Pictures out;
  const struct {
    const char* step;
    int x, y;
  } steps[] = {{"a motion after the cover left", 410, 160},
               {"the pointer off the graph", 100, 580},
               {"over the graph again", 410, 160}};
  for (const auto& step : steps) {
    motion(step.x, step.y);
    out.steps.push_back(step.step);
    out.pixels.push_back(window_pixels(700, 600));
    EXPECT_EQ(copy_disagrees(out.pixels.back(), 700), "") << step.step;
  }
  return out;
}

// What was read back while covered is not kept: the same steps give the same pixels as over
// read-backs, and as without the cover.
TEST_F(FrameCopy, ACoveredResizedWindowDrawsAsTheReadBack) {
  for (const char* theme : {"nord", ""})
    for (RenderMode mode : {RenderMode::retained, RenderMode::dirty, RenderMode::immediate}) {
      SCOPED_TRACE(testing::Message() << "look '" << theme << "' mode " << static_cast<int>(mode));
      const Pictures covered =
          expect_drawn_as_read_back(theme, mode, [] { return run_resized_under_cover(true); }, 700);
      open_window(theme, mode);
      const Pictures uncovered = run_resized_under_cover(false);
      for (std::size_t i = 0; i < covered.pixels.size(); ++i)
        EXPECT_EQ(first_difference(uncovered.pixels[i], covered.pixels[i], 700), "")
            << covered.steps[i] << ", without the cover";
    }
}

// The steps of a session whose frames change little: the crosshair moved by a pixel, across the
// legend, the axis labels and the plot's edges; the table and the status line under the pointer;
// a cover over the graph while the pointer moves under it, then gone; an exposure; the window
// larger and back; a round of a live watch; typing into the entry. Each step's picture, in a
// window of `width` x `height` read at the end of the step.
Pictures run_small_changes() {
  Session& s = session();
  Pictures out;
  auto picture = [&](const char* step, int width = 960, int height = 680) {
    out.steps.push_back(step);
    out.pixels.push_back(window_pixels(width, height));
    // the copy's words are 0xRRGGBB, which only a 24-bit screen's pixels are
    if (DefaultDepth(s.display, DefaultScreen(s.display)) == 24) {
      EXPECT_EQ(copy_disagrees(out.pixels.back(), width), "") << step;
    }
  };
  show_example_data();
  drain_events(true);
  redraw_frame();
  drain_events(true);
  picture("example data");
  const struct {
    const char* step;
    int x, y;
  } motions[] = {{"crosshair", 400, 150},           {"a pixel on", 401, 151},
                 {"a pixel on again", 402, 151},    {"over the legend", 160, 95},
                 {"at the plot's left", 75, 200},   {"at the plot's right edge", 935, 270},
                 {"at the plot's bottom", 500, 268}, {"back", 400, 150},
                 {"over the table", 300, 400},      {"another row", 300, 430},
                 {"over the status line", 900, 50}, {"over the graph", 600, 120}};
  for (const auto& m : motions) {
    motion(m.x, m.y);
    picture(m.step);
  }
  const Window cover = map_cover({300, 120, 300, 100});
  drain_events(true);
  motion(420, 160);
  motion(430, 170);
  XDestroyWindow(s.display, cover);
  drain_events(true);
  picture("the cover gone");
  motion(440, 170);
  picture("a motion after the cover");
  XClearArea(s.display, s.window, 100, 280, 500, 120, True);
  drain_events(true);
  picture("an exposure");
  motion(450, 180);
  picture("a motion after the exposure");
  XResizeWindow(s.display, s.window, 1000, 700);
  drain_events(true);
  motion(460, 180);
  picture("larger", 1000, 700);
  XResizeWindow(s.display, s.window, 960, 680);
  drain_events(true);
  motion(470, 190);
  picture("back to its size");
  start_watch();
  tick();
  drain_events(true);
  picture("a round");
  motion(480, 190);
  picture("a motion after the round");
  send(ButtonPress, 200, 560);
  send(ButtonRelease, 200, 560);
  redraw_frame();
  drain_events(true);
  picture("entry focused");
  XEvent key{};
  key.type = KeyPress;
  key.xkey.display = s.display;
  key.xkey.window = s.window;
  key.xkey.keycode = XKeysymToKeycode(s.display, XK_BackSpace);
  dispatch_input(key);
  redraw_frame();
  drain_events(true);
  picture("a character deleted");
  motion(100, 640);
  picture("pointer below the widgets");
  return out;
}

// Frames sent in part draw what whole frames draw, at every step, in every look and mode.
TEST_P(FrameCopy, FramesSentInPartDrawAsWholeFrames) {
  for (RenderMode mode : {RenderMode::retained, RenderMode::dirty, RenderMode::immediate}) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode));
    expect_drawn_as_read_back(GetParam(), mode, run_small_changes, 960);
  }
}

// The same with the rounded look off, and with a server that refuses every pixmap.
TEST_F(FrameCopy, FramesSentInPartDrawAsWholeFramesUnroundedAndRefused) {
  setenv("PANELKIT_ROUNDED", "0", 1);
  expect_drawn_as_read_back("nord", RenderMode::retained, run_small_changes, 960);
  unsetenv("PANELKIT_ROUNDED");
  set_stored_oversize(true);
  expect_drawn_as_read_back("nord", RenderMode::retained, run_small_changes, 960);
  EXPECT_EQ(stored_count(session().display), 0u);
}

// And on screens of 8, 16 and 30 bits.
TEST_F(FrameCopy, FramesSentInPartDrawAsWholeFramesAtEveryDepth) {
  const std::string shared = shared_xvfb().name;
  for (const char* depth : {"8", "16", "30"}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    Xvfb server;
    ASSERT_TRUE(start_xvfb(server, std::string("1280x1024x") + depth));
    setenv("DISPLAY", server.name.c_str(), 1);
    for (const char* theme : {"", "nord"}) expect_drawn_as_read_back(theme, RenderMode::retained, run_small_changes, 960);
    if (session().display) XCloseDisplay(session().display);
    session().display = nullptr;
    stop_xvfb(server);
  }
  setenv("DISPLAY", shared.c_str(), 1);
}

// Over an unchanged plot the crosshair's frames send little: once the plot below it has been
// drawn the same way twice, the server keeps it, and each motion mends the crosshair's old place
// with copies from there, sending again only the crosshair, the read-out and what lies outside
// the plot.
TEST_F(FrameCopy, TheCrosshairMovesOverAPlotKeptInTheServer) {
  for (const char* theme : {"", "nord"}) {
    SCOPED_TRACE(testing::Message() << "look '" << theme << "'");
    open_window(theme, RenderMode::retained);
    show_example_data();
    drain_events(true);
    redraw_frame();
    drain_events(true);
    motion(400, 150);
    motion(420, 160);
    EXPECT_TRUE(last_frame_counts().underlay_captured);
    for (int i = 0; i < 5; ++i) {
      motion(440 + 30 * i, 150 + 10 * i);
      const FrameCounts c = last_frame_counts();
      EXPECT_TRUE(c.underlay_copied) << "motion " << i;
      // the crosshair's two lines and its read-out box, its text and its outline
      EXPECT_LE(c.sent, 8) << "motion " << i;
    }
    // a round changes the plot: drawn again, and kept again
    start_watch();
    tick();
    drain_events(true);
    motion(400, 150);
    EXPECT_FALSE(last_frame_counts().underlay_copied);
  }
}

// A server that refuses every pixmap: each shape is uploaded, and draws as the read-back does.
TEST_F(FrameCopy, RefusedPixmapsDrawAsTheReadBack) {
  set_stored_oversize(true);
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live watch" : "example data");
    expect_drawn_as_read_back("nord", RenderMode::retained, live);
    EXPECT_EQ(stored_count(session().display), 0u);
  }
}

void settled_frame() {
  redraw_frame();
  drain_events();
}

// A shortage of pixmap memory passes: the shapes are stored in the server again after a while,
// or at once after a resize, and not before the budget would let them.
TEST_F(FrameCopy, AShortageOfPixmapsIsNotHeldForGood) {
  shared_xvfb();
  RefusingXvfb server;
  ASSERT_TRUE(start_refusing_xvfb(server));
  const std::string shared_display = std::getenv("DISPLAY");
  setenv("DISPLAY", server.server.name.c_str(), 1);
  refuse_pixmaps(server);
  // no back buffer, which a refusal must not end either
  open_window("nord", RenderMode::immediate);
  Display* display = session().display;
  show_example_data();
  for (int i = 0; i < 4; ++i) settled_frame();
  EXPECT_EQ(stored_count(display), 0u);

  allow_pixmaps(server);
  for (int i = 0; i < 4; ++i) settled_frame();
  EXPECT_EQ(stored_count(display), 0u) << "asked again at once";
  for (int i = 0; i < stored_retry_frames; ++i) settled_frame();
  EXPECT_GT(stored_count(display), 0u) << "never asked again";

  refuse_pixmaps(server);
  XResizeWindow(display, session().window, 940, 680);
  drain_events(true);
  for (int i = 0; i < 4; ++i) settled_frame();
  EXPECT_EQ(stored_count(display), 0u);
  allow_pixmaps(server);
  XResizeWindow(display, session().window, 960, 680);
  drain_events(true);
  for (int i = 0; i < 4; ++i) settled_frame();
  EXPECT_GT(stored_count(display), 0u) << "not asked again after the resize";

  XCloseDisplay(display);
  session().display = nullptr;
  setenv("DISPLAY", shared_display.c_str(), 1);
  stop_refusing_xvfb(server);
}

// Over an unchanged window the server's copies draw every shape: nothing is uploaded.
TEST_F(FrameCopy, WarmFramesUploadNothing) {
  open_window("nord", RenderMode::retained);
  show_example_data();
  drain_events();
  settled_frame();
  settled_frame();
  for (int i = 0; i < 4; ++i) {
    send(MotionNotify, 100 + 200 * i, 100 + 40 * i);
    const std::size_t uploads = shape_upload_count(), copies = stored_copy_count();
    settled_frame();
    EXPECT_EQ(shape_upload_count() - uploads, 0u) << "motion " << i;
    // the graph panel, seven column headers, the entry and four buttons, and what lies below
    // the crosshair once it is kept
    EXPECT_EQ(stored_copy_count() - copies, last_frame_counts().underlay_copied ? 14u : 13u) << "motion " << i;
  }
}

// What the server keeps is bounded, and goes with the window's size and with the display. A
// shape is kept once it has been drawn the same way twice running.
TEST_F(FrameCopy, ServerCopiesGoWithTheSizeAndTheDisplay) {
  open_window("nord", RenderMode::retained);
  Session& s = session();
  show_example_data();
  drain_events();
  settled_frame();
  settled_frame();
  EXPECT_EQ(stored_count(s.display), 13u);
  EXPECT_LE(stored_bytes(), stored_limit_bytes);
  XResizeWindow(s.display, s.window, 900, 600);
  drain_events();
  EXPECT_EQ(stored_count(s.display), 0u);
  // the first frame reads back what the new size lost
  for (int i = 0; i < 3; ++i) settled_frame();
  EXPECT_EQ(stored_count(s.display), 13u);
  clear_shape_cache();
  EXPECT_EQ(stored_count(s.display), 0u);
  settled_frame();
  settled_frame();
  EXPECT_EQ(stored_count(s.display), 13u);
  Display* closed = s.display;
  XCloseDisplay(s.display);
  s.display = nullptr;
  EXPECT_EQ(stored_count(closed), 0u);
}

// What the server copied from a partly covered window is not trusted: once the cover is gone,
// the graph panel it lay over draws as the read-back draws it. (The cover lies inside the
// panel, away from the text under other shapes' margins.)
TEST_F(FrameCopy, CapturesOfACoveredWindowAreNotUsed) {
  open_window("nord", RenderMode::retained);
  Session& s = session();
  show_example_data();
  drain_events();
  const Window cover = map_cover({300, 120, 300, 100});
  drain_events();
  settled_frame();
  settled_frame();
  XDestroyWindow(s.display, cover);
  drain_events();
  settled_frame();
  settled_frame();
  const std::vector<unsigned long> drawn = window_pixels();
  reference_path(true);
  redraw_frame();
  reference_path(false);
  EXPECT_EQ(first_difference(window_pixels(), drawn), "");
}

std::size_t read_backs_of_frame() {
  const std::size_t before = shape_read_back_count();
  redraw_frame();
  drain_events();
  return shape_read_back_count() - before;
}

TEST_F(FrameCopy, WarmFramesReadNothingBack) {
  open_window("nord", RenderMode::retained);
  show_example_data();
  drain_events();
  redraw_frame();
  EXPECT_EQ(read_backs_of_frame(), 0u);
  // the same places again: every shape and read-out text has been seen
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 10; ++i) {
      send(MotionNotify, 100 + 80 * i, 100 + 15 * i);
      const std::size_t reads = read_backs_of_frame();
      if (round == 1) {
        EXPECT_EQ(reads, 0u) << "motion " << i;
      }
    }
}

// New text under the entry's margin in every frame: one read-back of what lies there.
TEST_F(FrameCopy, NewTextUnderAMarginIsReadBackOnce) {
  open_window("nord", RenderMode::retained);
  show_example_data();
  drain_events();
  redraw_frame();
  drain_events();
  std::string text = "Hosts: 0123456789";
  for (int i = 0; i < 10; ++i) {
    for (char& c : text) c = c == '9' ? '0' : c >= '0' && c < '9' ? static_cast<char>(c + 1) : c;
    main_window().hosts_label->set_text(text);
    EXPECT_EQ(read_backs_of_frame(), 1u) << text;
    const std::vector<unsigned long> from_copy = window_pixels();
    EXPECT_EQ(copy_disagrees(from_copy), "");
    // the same frame again over read-backs
    reference_path(true);
    redraw_frame();
    reference_path(false);
    EXPECT_EQ(first_difference(window_pixels(), from_copy), "") << text;
  }
  // the same text again: its blend is known
  EXPECT_EQ(read_backs_of_frame(), 0u);
  const std::vector<unsigned long> from_copy = window_pixels();
  reference_path(true);
  redraw_frame();
  reference_path(false);
  EXPECT_EQ(first_difference(window_pixels(), from_copy), "");
}

// An exposure forgets the blends read back before it, not those read back after the server
// sent it: a window shown again before a frame read what lies below keeps what it read.
TEST_F(FrameCopy, BlendsReadBackAfterAnExposureAreKept) {
  open_window("nord", RenderMode::retained);
  show_example_data();
  drain_events(true);
  XDestroyWindow(session().display, map_cover(entry_row));
  XSync(session().display, False);  // the exposure is on its way, not yet handled
  clear_shape_cache();              // so that this frame reads back under the entry's margin again
  std::size_t reads = shape_read_back_count();
  redraw_frame();
  EXPECT_GT(shape_read_back_count(), reads);
  // older than that frame's copy, the exposure is redrawn, with what that frame read
  const long frames = frame_count();
  reads = shape_read_back_count();
  drain_events(true);
  EXPECT_EQ(frame_count(), frames + 1);
  EXPECT_EQ(shape_read_back_count(), reads);
}

}  // namespace

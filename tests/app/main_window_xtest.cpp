// The main window in-process on a private Xvfb: the layout, frames that redraw to the same
// pixels however often they run, in every look, and what the watch shows in it.
#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/stats.h"
#include "app/watch.h"
#include "shell/theme.h"
#include "support/process.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

std::vector<unsigned long> window_pixels() {
  Session& s = session();
  XSync(s.display, False);
  return read_pixels(s.display, s.window, 0, 0, 960, 680);
}

// Pixels of the window's rectangle (x, y, w, h) equal to the colour.
int count_pixels(int x, int y, int w, int h, unsigned long colour) {
  Session& s = session();
  XSync(s.display, False);
  int n = 0;
  for (unsigned long p : read_pixels(s.display, s.window, x, y, w, h)) n += p == colour;
  return n;
}

int differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The example data fills every widget; a hover puts the crosshair and read-out on the graph.
void fill_and_hover() {
  show_example_data();
  main_window().graph->handle_motion(400, 150);
}

void expect_idempotent() {
  fill_and_hover();
  redraw_frame();
  const std::vector<unsigned long> first = window_pixels();
  ASSERT_FALSE(first.empty());
  for (int i = 0; i < 50; ++i) {
    main_window().graph->handle_motion(400, 150);
    redraw_frame();
  }
  EXPECT_EQ(differing(first, window_pixels()), 0);
  for (int i = 0; i < 50; ++i) redraw_frame();
  EXPECT_EQ(differing(first, window_pixels()), 0);
}

TEST_F(MainWindowTest, ThemedFramesDoNotAccumulate) {
  open_window("nord");
  expect_idempotent();
}

TEST_F(MainWindowTest, LightThemedFramesDoNotAccumulate) {
  open_window("github-light");
  expect_idempotent();
}

TEST_F(MainWindowTest, UnthemedFramesDoNotAccumulate) {
  open_window(nullptr);
  expect_idempotent();
}

TEST_F(MainWindowTest, RoundedLookOffFramesDoNotAccumulate) {
  setenv("PANELKIT_ROUNDED", "off", 1);
  open_window("dracula");
  expect_idempotent();
}

TEST_F(MainWindowTest, WidgetsStandWhereTheLayoutPutsThem) {
  open_window(nullptr);
  fill_and_hover();
  redraw_frame();
  Session& s = session();
  XSync(s.display, False);
  auto pixel = [&](int x, int y) { return read_pixel(s.display, s.window, x, y); };
  auto count = count_pixels;
  const unsigned long text = pack_rgb(20, 20, 20);
  const unsigned long button_fill = pack_rgb(225, 225, 225);
  // the title and status lines carry text
  EXPECT_GT(count(20, 12, 920, 26, text), 100);
  EXPECT_GT(count(20, 40, 920, 26, text), 50);
  // each button's box, left of its caption
  for (int x : {392, 502, 592, 782}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(pixel(x, 562), button_fill);
  }
  // captions inside the buttons
  EXPECT_GT(count(385, 545, 100, 34, text), 20);
  EXPECT_GT(count(775, 545, 165, 34, text), 20);
  // the entry's outline on its top edge and its white field
  EXPECT_EQ(pixel(220, 545), pack_rgb(60, 60, 60));
  EXPECT_EQ(pixel(80, 550), 0xffffffUL);
  // the table's header boxes and the first row's host cell
  EXPECT_EQ(pixel(60, 305), button_fill);
  EXPECT_GT(count(22, 322, 160, 18, text), 20);
  // graph lines in the palette's red and blue
  EXPECT_GT(count(76, 76, 856, 190, pack_rgb(200, 30, 30)), 10);
  EXPECT_GT(count(76, 76, 856, 190, pack_rgb(30, 80, 200)), 10);
  // the summary line
  EXPECT_GT(count(20, 600, 920, 28, text), 50);
}

// A rejected list replaces the hosts with fresh records: the graph shows each host with its own
// samples only, and a host that has none of them with an empty series.
TEST_F(MainWindowTest, RejectedHostListGraphsOnlyEachHostsOwnSamples) {
  open_window(nullptr);
  MonitorState& state = monitor_state();
  MainWindow& w = main_window();
  w.host_entry->set_text("127.0.0.1 127.0.0.9");
  ASSERT_TRUE(parse_hosts());
  reset_stats(state);
  record_samples(state, {0.03, 0.5});
  record_samples(state, {0.04, 0.6});
  struct Case {
    const char* text;
    std::vector<const char*> names;
    std::vector<std::vector<double>> values;
  };
  const Case cases[] = {
      {"127.0.0.2 127.0.0.3 bad;x", {"127.0.0.2", "127.0.0.3"}, {{}, {}}},
      {"127.0.0.9 127.0.0.2 127.0.0.1 bad;x",
       {"127.0.0.9", "127.0.0.2", "127.0.0.1"},
       {{0.5, 0.6}, {}, {0.03, 0.04}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w.host_entry->set_text(c.text);
    start_watch();
    EXPECT_FALSE(state.watching);
    const std::vector<Series>& series = w.graph->series_list;
    ASSERT_EQ(series.size(), c.names.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
      EXPECT_EQ(series[i].name, c.names[i]);
      EXPECT_EQ(series[i].values, c.values[i]);
    }
    EXPECT_EQ(w.graph->x_labels.size(), c.values[0].size());
  }
}

// Round 4 of the example data lost example.com: no answer, so the blue line may not dive
// towards the axis; below its lowest answer only the loss mark is blue.
TEST_F(MainWindowTest, ExampleLossDoesNotPullTheBlueLineDown) {
  open_window(nullptr);
  show_example_data();
  redraw_frame();
  const Graph& g = *main_window().graph;
  const PlotArea plot = g.plot_area();
  const auto [lo, hi] = g.value_range();
  const int lowest = plot.top + static_cast<int>((hi - 11.8) / (hi - lo) * plot.height);
  const unsigned long blue = pack_rgb(30, 80, 200);
  EXPECT_EQ(count_pixels(plot.left + 1, lowest + 3, plot.width - 1, plot.bottom - 9 - (lowest + 3), blue), 0);
  // the loss is marked under round 4, and the read-out over it names it
  const int x = g.sample_x(3);
  EXPECT_EQ(count_pixels(x - 1, plot.bottom - 8, 3, 3, blue), 9);
  main_window().graph->handle_motion(x, plot.top + 20);
  EXPECT_NE(g.readout_text(lo, hi).find("  127.0.0.1 0.08  example.com lost"), std::string::npos)
      << g.readout_text(lo, hi);
}

// Zoomed in, the example's partial samples lie beyond the graph; the columns right of it are
// never cleared, so nothing may be drawn there.
TEST_F(MainWindowTest, ZoomLeavesNothingRightOfTheGraph) {
  open_window(nullptr);
  show_example_data();
  Graph& g = *main_window().graph;
  ASSERT_FALSE(g.handle_press(400, 150, 2));  // focuses the graph
  redraw_frame();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(g.handle_key(XK_plus));
    redraw_frame();
  }
  Session& s = session();
  XSync(s.display, False);
  const unsigned long background = read_pixel(s.display, s.window, 950, 60);
  EXPECT_EQ(count_pixels(941, 70, 19, 221, background), 19 * 221);
}

// The largest difference of one colour channel between two 0xRRGGBB pixels.
int channel_distance(unsigned long a, unsigned long b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  return most;
}

// "Hosts:" stands right in front of the entry: every pixel that the label draws alone, wherever
// it falls, is still there after a whole frame (the faintest edge of the entry's shadow aside).
void expect_hosts_label_whole(const char* theme) {
  unsetenv("PANELKIT_ROUNDED");
  reset_rounded_look();
  open_window(theme);
  ASSERT_TRUE(rounded_active());
  Session& s = session();
  XClearWindow(s.display, s.window);
  main_window().hosts_label->draw();
  XSync(s.display, False);
  const std::vector<unsigned long> alone = read_pixels(s.display, s.window, 20, 545, 100, 34);
  const unsigned long background = read_pixel(s.display, s.window, 5, 5);
  redraw_frame();
  XSync(s.display, False);
  const std::vector<unsigned long> framed = read_pixels(s.display, s.window, 20, 545, 100, 34);
  int text = 0, lost = 0;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    if (alone[i] == background) continue;
    ++text;
    lost += channel_distance(framed[i], alone[i]) > 8;
  }
  EXPECT_GT(text, 30);
  EXPECT_EQ(lost, 0);
}

TEST_F(MainWindowTest, HostsLabelKeepsItsWholeTextInADarkTheme) { expect_hosts_label_whole("nord"); }
TEST_F(MainWindowTest, HostsLabelKeepsItsWholeTextInALightTheme) { expect_hosts_label_whole("github-light"); }

}  // namespace

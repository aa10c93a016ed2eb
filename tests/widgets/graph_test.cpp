// Graph logic without a display: demo data, view window, value range, keys, wheel, drag,
// axis numbers, margins and the read-out text.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/graph.h"

#include <X11/keysym.h>

#include <cmath>
#include <limits>

#include "widget_support.h"

namespace {

// A 920x220 graph at (0, 0) on a table without styles: left 56, plot width 856.
struct GraphFixture {
  // Declared before graph, whose initialiser takes its address: members are built in declaration
  // order, so the table exists before the graph and is destroyed after it.
  StyleTable table;
  Graph graph{nullptr, 0, 0, nullptr, &table, 0, 0, 920, 220};
  // Collects the arguments of the on_view_change calls, so a test can count the reports as well as
  // check the last one.
  std::vector<std::pair<double, double>> views;

  // One line series 0, 1, ..., n - 1, focused, full view.
  explicit GraphFixture(int n, int width = 920) {
    // x0 is 0, so x1 equals the width. The plot loses 56 on the left and 8 on the right: 920
    // leaves 856, 1064 leaves 1000 and 64 leaves 0.
    graph.base.x1 = width;
    // The constructor fills in two demo series. Without clearing them, the series added below
    // would not be series_list[0], which the tests index directly.
    graph.series_list.clear();
    std::vector<double> values;
    // A sample's value equals its index. With n = 0 the series still exists but is empty, and
    // several tests then assign its values themselves.
    for (int i = 0; i < n; ++i) values.push_back(i);
    graph.add_series("s", Rgb{1, 2, 3}, values);
    graph.base.focused = 1;
    // The lambda keeps the fixture's address, so a fixture must stay where it was constructed; a
    // copy would go on writing to the views of the first one.
    graph.on_view_change = [this](double start, double span) { views.emplace_back(start, span); };
  }
};

}  // namespace

TEST(Graph, ConstructorDefaultsAndDemoData) {
  StyleTable table;
  Graph g(nullptr, 0, 0, nullptr, &table, 10, 20, 300, 200);
  EXPECT_EQ(g.base.class_name, "XGraph");
  EXPECT_EQ(g.base.text, "Graph");
  EXPECT_EQ(g.base.x1, 310);
  EXPECT_EQ(g.auto_range, 1);
  EXPECT_EQ(g.left_margin, 56);
  EXPECT_EQ(g.background_rgb, (Rgb{255, 255, 255}));
  EXPECT_EQ(g.grid_rgb, (Rgb{225, 225, 225}));
  EXPECT_EQ(g.axis_rgb, (Rgb{150, 150, 150}));

  ASSERT_EQ(g.series_list.size(), 2u);
  const Series& demo = g.series_list[0];
  EXPECT_EQ(demo.name, "DEMO");
  EXPECT_EQ(demo.kind, 2);
  EXPECT_EQ(demo.rgb, (Rgb{60, 60, 60}));
  ASSERT_EQ(demo.candles.size(), 48u);
  const Candle& c0 = demo.candles[0];
  // The expected numbers are written to six decimals, so the tolerance is half a unit of the last
  // one.
  EXPECT_NEAR(c0.open, 100.0, 5e-7);
  EXPECT_NEAR(c0.high, 101.146468, 5e-7);
  EXPECT_NEAR(c0.low, 99.190027, 5e-7);
  EXPECT_NEAR(c0.close, 100.780685, 5e-7);
  // Starts at 1 because the first candle has no predecessor. The comparison is exact: an open has
  // to be the very double of the previous close, not a value computed again.
  for (std::size_t k = 1; k < demo.candles.size(); ++k)
    EXPECT_EQ(demo.candles[k].open, demo.candles[k - 1].close);

  const Series& average = g.series_list[1];
  EXPECT_EQ(average.name, "MA(5)");
  EXPECT_EQ(average.kind, 0);
  EXPECT_EQ(average.rgb, (Rgb{230, 126, 34}));
  ASSERT_EQ(average.values.size(), 48u);
  // The average starts with the closes there are: one at index 0, two at index 1. At index 10 the
  // window is full and covers closes 6 to 10.
  EXPECT_DOUBLE_EQ(average.values[0], c0.close);
  EXPECT_DOUBLE_EQ(average.values[1], (c0.close + demo.candles[1].close) / 2);
  double sum = 0;
  for (int k = 6; k <= 10; ++k) sum += demo.candles[k].close;
  EXPECT_DOUBLE_EQ(average.values[10], sum / 5);

  ASSERT_EQ(g.x_labels.size(), 48u);
  EXPECT_EQ(g.x_labels[0], "9:30");
  EXPECT_EQ(g.x_labels[1], "10:00");
  // Half-hour steps from 9:30: 570 + 29 * 30 = 1440 minutes is 24:00, and 570 + 47 * 30 = 1980
  // minutes is 33:00.
  EXPECT_EQ(g.x_labels[29], "24:00");  // not wrapped at midnight
  EXPECT_EQ(g.x_labels[47], "33:00");
}

TEST(Graph, ThemeColoursAtConstruction) {
  // Has to come before the graph, since the colours are taken during construction. It also stays
  // alive to the end of the test, which reads current_theme() again for the comparison.
  RoundedMode themed;
  StyleTable table;
  Graph g(nullptr, 0, 0, nullptr, &table, 0, 0, 300, 200);
  EXPECT_EQ(g.background_rgb, current_theme()->background);
  EXPECT_EQ(g.grid_rgb, current_theme()->border);
  EXPECT_EQ(g.axis_rgb, current_theme()->muted);
}

TEST(Graph, DerivedQuantities) {
  GraphFixture f(100);
  Graph& g = f.graph;
  EXPECT_EQ(g.sample_count(), 100);
  EXPECT_DOUBLE_EQ(g.effective_span(), 100);
  const PlotArea plot = g.plot_area();
  EXPECT_EQ(plot.left, 56);
  EXPECT_EQ(plot.width, 856);
  EXPECT_EQ(plot.top, 6);
  EXPECT_EQ(plot.height, 220 - 20 - 12);
  // 856 pixels over 100 samples. sample_x then gives the middle of a sample: half of 8.56 is 4.28,
  // cut to 4 whole pixels right of the margin.
  EXPECT_DOUBLE_EQ(g.sample_width(), 8.56);
  EXPECT_EQ(g.sample_x(0), 56 + 4);
  g.view_span = 150;  // more than n means all
  EXPECT_DOUBLE_EQ(g.effective_span(), 100);
  g.series_list.clear();
  EXPECT_EQ(g.sample_count(), 0);
  // Without samples the whole plot width counts as one sample, so there is no division by a count
  // of zero.
  EXPECT_DOUBLE_EQ(g.sample_width(), 856);
}

TEST(Graph, KeysZoomAndPan) {
  struct Case {
    const char* name;
    int samples;
    std::vector<unsigned long> keys;
    double want_start, want_span;
  };
  // The wanted views follow from a zoom by 0.8 around the middle and a pan by a tenth of the span.
  // Plus on 100 samples: span 80, start (100 - 80) / 2 = 10. Right then adds 8 for 18, and the
  // next one would give 26 but is limited to 100 - 80 = 20. On 8 samples the span goes 8, 6.4,
  // 5.12, then 5 instead of 4.096, while the start goes 0.8, 1.44, 1.5 and stays there.
  const Case cases[] = {
      {"plus", 100, {XK_plus}, 10, 80},
      {"equal zooms in too", 100, {XK_equal}, 10, 80},
      {"plus then minus is limited to n", 100, {XK_plus, XK_minus}, 0, 100},
      {"right on a full view stays", 100, {XK_Right}, 0, 0},
      {"right after plus", 100, {XK_plus, XK_Right}, 18, 80},
      {"right stops at n - eff", 100, {XK_plus, XK_Right, XK_Right, XK_Right}, 20, 80},
      {"left stops at 0", 100, {XK_plus, XK_Left, XK_Left}, 0, 80},
      {"r shows all with span n", 100, {XK_plus, XK_plus, XK_r}, 0, 100},
      {"R", 100, {XK_plus, XK_R}, 0, 100},
      {"home", 100, {XK_plus, XK_Home}, 0, 100},
      {"zoom on 8 stops at 5", 8, {XK_plus, XK_plus, XK_plus, XK_plus, XK_plus}, 1.5, 5},
      {"zoom on 3 sets 5", 3, {XK_plus}, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture f(c.samples);
    for (unsigned long key : c.keys) EXPECT_TRUE(f.graph.handle_key(key));
    EXPECT_DOUBLE_EQ(f.graph.view_start, c.want_start);
    EXPECT_DOUBLE_EQ(f.graph.view_span, c.want_span);
    // One report for each key, even when the view did not move, as with Right on a full view.
    ASSERT_EQ(f.views.size(), c.keys.size());
    EXPECT_DOUBLE_EQ(f.views.back().first, f.graph.view_start);
    // The report carries the effective span, not the stored field. After Right on a full view
    // view_span is still 0, which stands for all samples, but the owner is told 100.
    EXPECT_DOUBLE_EQ(f.views.back().second, f.graph.effective_span());
  }
  GraphFixture three(3);
  three.graph.handle_key(XK_plus);
  EXPECT_DOUBLE_EQ(three.graph.effective_span(), 3);  // a span beyond n still shows all
}

TEST(Graph, KeysNeedFocusEnabledAndAKnownKey) {
  GraphFixture f(100);
  // Focused and enabled here, so these two are refused for the key alone. The later checks use a
  // known key, so that each refusal comes from the one field changed before it.
  EXPECT_FALSE(f.graph.handle_key(XK_a));
  EXPECT_FALSE(f.graph.handle_key(XK_Page_Down));
  f.graph.base.enabled = 0;
  EXPECT_FALSE(f.graph.handle_key(XK_plus));
  f.graph.base.enabled = 1;
  f.graph.base.focused = 0;
  EXPECT_FALSE(f.graph.handle_key(XK_plus));
  EXPECT_TRUE(f.views.empty());
}

TEST(Graph, ZoomWithoutSamplesDoesNothing) {
  GraphFixture f(0);
  // Called directly, as the wheel and the keys would reach it. With no samples the stored span
  // stays 0 and nothing is reported.
  f.graph.zoom(0.8, 0.5);
  EXPECT_DOUBLE_EQ(f.graph.view_span, 0);
  EXPECT_TRUE(f.views.empty());
  // The pan keys still count as handled without samples, and the start is held at 0 rather than
  // going negative.
  EXPECT_TRUE(f.graph.handle_key(XK_Right));
  EXPECT_TRUE(f.graph.handle_key(XK_Left));
  EXPECT_DOUBLE_EQ(f.graph.view_start, 0);
}

TEST(Graph, WheelZoomsAroundThePointer) {
  GraphFixture f(100);
  Graph& g = f.graph;
  g.base.focused = 0;
  // the right edge of the plot stays put
  EXPECT_TRUE(g.handle_press(56 + 856, 100, Button4));
  // A wheel press takes the focus just as a button press does.
  EXPECT_EQ(g.base.focused, 1);
  // The pointer is at fraction 1 of the plot, so the start moves by the whole loss of span: 100 -
  // 80 = 20, and the last visible sample stays 20 + 80 = 100.
  EXPECT_DOUBLE_EQ(g.view_start, 20);
  EXPECT_DOUBLE_EQ(g.view_span, 80);
  // Anchored at the left end, the span grows from 80 to 100 and the start would stay 20. That view
  // would run to 120, so the start is limited to 100 - 100 = 0.
  EXPECT_TRUE(g.handle_press(10, 100, Button5));  // left of the plot: anchor 0, start limited
  EXPECT_DOUBLE_EQ(g.view_start, 0);
  EXPECT_DOUBLE_EQ(g.view_span, 100);
  EXPECT_TRUE(g.handle_press(10, 100, Button4));  // the left end stays put
  EXPECT_DOUBLE_EQ(g.view_start, 0);
  EXPECT_DOUBLE_EQ(g.view_span, 80);
  EXPECT_EQ(f.views.size(), 3u);
}

TEST(Graph, PressesOutsideDisabledOrMiddle) {
  GraphFixture f(100);
  Graph& g = f.graph;
  g.base.focused = 0;
  // x1 is 920, so this is one pixel beyond the right edge. A refused press must leave the focus as
  // it was.
  EXPECT_FALSE(g.handle_press(921, 100, Button1));  // outside
  EXPECT_EQ(g.base.focused, 0);
  g.base.enabled = 0;
  EXPECT_FALSE(g.handle_press(100, 100, Button1));
  EXPECT_EQ(g.base.focused, 0);
  g.base.enabled = 1;
  g.base.visible = 0;
  EXPECT_FALSE(g.handle_press(100, 100, Button1));
  g.base.visible = 1;
  // the middle button focuses but is left for the next widget
  EXPECT_FALSE(g.handle_press(100, 100, Button2));
  EXPECT_EQ(g.base.focused, 1);
  EXPECT_EQ(g.dragging, 0);
}

TEST(Graph, DragPansBySamples) {
  // plot width 1000 and 100 of 200 samples visible: 10 pixels per sample
  GraphFixture f(200, 1064);
  Graph& g = f.graph;
  g.view_span = 100;
  ASSERT_DOUBLE_EQ(g.sample_width(), 10);
  EXPECT_TRUE(g.handle_press(500, 100, Button1));
  EXPECT_EQ(g.dragging, 1);
  // 50 pixels to the left at 10 pixels per sample bring in later samples: the start moves from 0
  // to 5.
  EXPECT_TRUE(g.handle_motion(450, 100));
  EXPECT_DOUBLE_EQ(g.view_start, 5);
  // Far more than the data allows; with 100 of 200 samples visible the start stops at 200 - 100 =
  // 100.
  EXPECT_TRUE(g.handle_motion(-5000, 100));  // limited by n - eff
  EXPECT_DOUBLE_EQ(g.view_start, 100);
  EXPECT_TRUE(g.handle_motion(900, 100));  // to the right: earlier samples, limited by 0
  EXPECT_DOUBLE_EQ(g.view_start, 0);
  EXPECT_EQ(f.views.size(), 3u);
  // Releasing another button is not handled and leaves the drag running, which the accepted
  // Button1 release below confirms.
  EXPECT_FALSE(g.handle_release(900, 100, Button3));
  EXPECT_TRUE(g.handle_release(5000, 5000, Button1));  // anywhere
  EXPECT_EQ(g.dragging, 0);
  // The drag has already ended, so a second release finds nothing to finish.
  EXPECT_FALSE(g.handle_release(900, 100, Button1));
  // motion without a drag only records the pointer
  EXPECT_TRUE(g.handle_motion(-7, 9999));
  EXPECT_EQ(g.hovering, 1);
  // The hover position is stored as it came, also outside the graph; it is not limited to the
  // rectangle.
  EXPECT_EQ(g.hover_x, -7);
  EXPECT_EQ(g.hover_y, 9999);
  EXPECT_DOUBLE_EQ(g.view_start, 0);
}

TEST(Graph, DragOnAPlotWithoutWidthKeepsTheView) {
  GraphFixture f(10, 64);  // plot width 0
  Graph& g = f.graph;
  // 64 - 56 - 8 leaves no plot, so pixels cannot be converted to samples by dividing by the sample
  // width.
  ASSERT_DOUBLE_EQ(g.sample_width(), 0);
  EXPECT_TRUE(g.handle_press(30, 100, Button1));
  // No movement since the press would be 0 / 0, a NaN, and the next motion -20 / 0, an infinity.
  // Either would spoil view_start for all later arithmetic.
  EXPECT_TRUE(g.handle_motion(30, 100));
  EXPECT_TRUE(g.handle_motion(10, 100));
  EXPECT_DOUBLE_EQ(g.view_start, 0);
  // -1 stands for no sample under the pointer.
  EXPECT_EQ(g.hover_sample(), -1);
}

TEST(Graph, ValueRange) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double view_start, view_span, want_lo, want_hi;
  };
  // The padding is 6 percent of the spread plus 1e-9 at both ends. For 10..30 that is 20 * 0.06 =
  // 1.2. A constant has no spread, so the 1e-9 alone keeps the ends apart. Start 2 with span 5
  // shows samples 2 to 6: spread 4, padding 0.24, and the 100 at index 9 has no effect. With no
  // values the range is 0..1.
  const Case cases[] = {
      {"padded by 6 percent", {10, 20, 30}, 0, 0, 10 - 1.2 - 1e-9, 30 + 1.2 + 1e-9},
      {"constant", {7, 7, 7}, 0, 0, 7 - 1e-9, 7 + 1e-9},
      {"only the visible samples", {0, 1, 2, 3, 4, 5, 6, 7, 8, 100}, 2, 5, 2 - 0.24 - 1e-9, 6 + 0.24 + 1e-9},
      {"nothing visible", {}, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture f(0);
    f.graph.series_list[0].values = c.values;
    f.graph.view_start = c.view_start;
    f.graph.view_span = c.view_span;
    const auto [lo, hi] = f.graph.value_range();
    EXPECT_DOUBLE_EQ(lo, c.want_lo);
    EXPECT_DOUBLE_EQ(hi, c.want_hi);
  }
}

TEST(Graph, ValueRangeOfCandlesAndFixedAxis) {
  StyleTable table;
  Graph g(nullptr, 0, 0, nullptr, &table, 0, 0, 920, 220);
  g.series_list.erase(g.series_list.begin() + 1);  // the demo candles alone
  double lo = 1e300, hi = -1e300;
  for (const Candle& c : g.series_list[0].candles) {
    // Candles are bounded by their lows and highs, not by open and close, so the wicks fit in the
    // plot.
    lo = std::min(lo, c.low);
    hi = std::max(hi, c.high);
  }
  const double pad = (hi - lo) * 0.06 + 1e-9;
  EXPECT_DOUBLE_EQ(g.value_range().first, lo - pad);
  EXPECT_DOUBLE_EQ(g.value_range().second, hi + pad);
  // A fixed axis is returned exactly as set, without the padding.
  g.auto_range = 0;
  g.fixed_min = -5;
  g.fixed_max = 5;
  EXPECT_EQ(g.value_range(), std::make_pair(-5.0, 5.0));
}

// A constant too large for the padding, or an owner's fixed range of one value, must not give
// an empty range: every height divides by it.
TEST(Graph, ValueRangeIsNeverEmpty) {
  GraphFixture f(0);
  Graph& g = f.graph;
  // Neighbouring doubles near 1e20 are 16384 apart, so adding or subtracting 1e-9 changes nothing
  // and both ends would stay 1e20.
  g.series_list[0].values = {1e20, 1e20};
  auto range = g.value_range();
  EXPECT_LT(range.first, 1e20);
  EXPECT_GT(range.second, 1e20);
  g.auto_range = 0;
  g.fixed_min = g.fixed_max = 3;
  range = g.value_range();
  EXPECT_LT(range.first, 3);
  EXPECT_GT(range.second, 3);
}

// A lost sample's value is no answer: it neither widens the value axis nor shows as a number.
TEST(Graph, LostSamplesAreNoValues) {
  GraphFixture f(0);
  Series& s = f.graph.series_list[0];
  s.values = {10, 0, 20};
  s.lost = {0, 1, 0};
  // The lost 0 is left out: the spread is 20 - 10 and the padding 0.6. Counted as a value it would
  // pull the lower end to -1.2.
  EXPECT_DOUBLE_EQ(f.graph.value_range().first, 10 - 0.6 - 1e-9);
  // With every sample lost the range is the same 0..1 as for an empty series.
  s.lost = {1, 1, 1};
  EXPECT_EQ(f.graph.value_range(), std::make_pair(0.0, 1.0));
  s.lost = {1};  // shorter than the values: the rest are answers
  // The 10 is lost, while 0 and 20 have no flag and count: spread 20, padding 1.2.
  EXPECT_DOUBLE_EQ(f.graph.value_range().first, 0 - 1.2 - 1e-9);
}

TEST(GraphLegend, NameThenLastValueOrLost) {
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<unsigned char> lost;
    const char* want;
  };
  const Case cases[] = {
      {"last answered", {0, 12.5}, {1, 0}, "h1 12.5"},
      {"last lost", {12.5, 0}, {0, 1}, "h1 lost"},
      {"no samples", {}, {}, "h1"},
  };
  // The text is reused from case to case, so legend_text_into has to replace what is there;
  // appending would fail at the first case.
  std::string text = "left over";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Series s;
    s.name = "h1";
    s.values = c.values;
    s.lost = c.lost;
    legend_text_into(text, s);
    EXPECT_EQ(text, c.want);
  }
  Series candles;
  candles.name = "c";
  candles.kind = 2;
  // In the order open, high, low, close, so the legend's 2 is the close of the last candle.
  candles.candles = {{1, 4, 0.5, 2}};
  legend_text_into(text, candles);
  EXPECT_EQ(text, "c 2");
}

TEST(FormatValue, TwoDecimalsWithoutTrailingZeros) {
  struct Case { double v; const char* want; };
  // Rounding to two decimals comes first, then the trailing zeros go: 99.999 becomes 100.00 and
  // then 100, whose own zeros stay. The sign survives rounding, so -0.001 reads -0.
  const Case cases[] = {{12.5, "12.5"}, {3, "3"},     {0.25, "0.25"}, {-0.001, "-0"}, {100, "100"},
                        {99.999, "100"}, {0.1, "0.1"}, {0, "0"},       {-42.1, "-42.1"},
                        {0.6000000000000001, "0.6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(format_value(c.v), c.want);
  }
  // 301 digits before the point; the two zero decimals are cut.
  EXPECT_EQ(format_value(1e300).size(), 301u);  // longer than any stack buffer
}

TEST(TickStep, OneTwoFiveSteps) {
  struct Case { double range, want; };
  // The steps fit a range divided by six and rounded to 1, 2, 5 or 10 times a power of ten, with
  // cases at the turning points: 8.9 / 6 = 1.48 gives 1 but 9 / 6 = 1.5 gives 2, 21 / 6 = 3.5
  // gives 5, and 45 / 6 = 7.5 gives 10.
  const Case cases[] = {{1, 0.2}, {22.4, 5}, {6, 1}, {8.9, 1}, {9, 2}, {21, 5}, {45, 10}, {600, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    EXPECT_DOUBLE_EQ(tick_step(c.range), c.want);
  }
}

// Labels that already differ keep format_value's two decimals; where two would read the same,
// every label gets the fewest decimals more that tell the ticks apart (worked out by hand from
// the padded range, its step and the ticks).
TEST(AxisTicks, LabelsOfTypicalRanges) {
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"empty graph 0..1", {}, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      {"10..30 padded to 8.8..31.2", {10, 20, 30}, {"10", "15", "20", "25", "30"}},
      {"starting just below zero: 0, not -0", {0.05, 1}, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      {"loopback 0.041..0.059 ms, step 0.002 (two decimals: 0.06, 0.05 five times, 0.04 five times)",
       {0.041, 0.05, 0.059},
       {"0.04", "0.042", "0.044", "0.046", "0.048", "0.05", "0.052", "0.054", "0.056", "0.058", "0.06"}},
      {"0.04..0.06, step 0.005", {0.04, 0.06}, {"0.04", "0.045", "0.05", "0.055", "0.06"}},
      {"around zero, step 0.005", {-0.01, 0.01}, {"-0.01", "-0.005", "0", "0.005", "0.01"}},
      {"small spread of a large value, step 0.001",
       {1000.001, 1000.009},
       {"1000.001", "1000.002", "1000.003", "1000.004", "1000.005", "1000.006", "1000.007", "1000.008",
        "1000.009"}},
      {"spread of 1e-5, step 2e-6: six decimals",
       {0.04501, 0.04502},
       {"0.04501", "0.045012", "0.045014", "0.045016", "0.045018", "0.04502"}},
      // six decimals at most: finer ticks come only from the 1e-9 guard around a constant, which
      // they show as it is rather than as 0.04, 0.04, ..., 0.05 or as 0.0449999998, 0.045, ...
      {"constant 0.045, padded by 1e-9, step 2e-10",
       {0.045, 0.045},
       {"0.045", "0.045", "0.045", "0.045", "0.045", "0.045", "0.045", "0.045", "0.045", "0.045"}},
  };
  std::vector<std::string> labels;  // reused, as a frame reuses it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture f(0);
    f.graph.series_list[0].values = c.values;
    // The samples go through the whole chain, so the padding decides which ticks fit. 0.04 and
    // 0.06 become 0.0388..0.0612; with step 0.005 the ticks run from 0.04 to 0.06.
    const auto [lo, hi] = f.graph.value_range();
    std::vector<double> ticks;
    axis_ticks(lo, hi, tick_step(hi - lo), ticks);
    axis_labels(ticks, labels);
    EXPECT_EQ(labels, c.want);
  }
  // No ticks must also empty the reused vector, or the labels of the last case would remain.
  axis_labels({}, labels);
  EXPECT_TRUE(labels.empty());
}

// The read-out and the legend keep two decimals where the axis needs more.
TEST(AxisTicks, ReadoutAndLegendKeepTheirFormat) {
  GraphFixture f(3);
  Graph& g = f.graph;
  g.series_list[0].name = "h";
  g.series_list[0].values = {0.041, 0.0425, 0.059};
  std::string legend;
  legend_text_into(legend, g.series_list[0]);
  EXPECT_EQ(legend, "h 0.06");
  g.hovering = 1;
  // One and a half sample widths is the middle of sample 1, so cutting to whole pixels cannot land
  // on a neighbour. Its 0.0425 reads 0.04.
  g.hover_x = g.plot_area().left + static_cast<int>(g.sample_width() * 1.5);
  // The top of the plot stands for the upper end of the range, here 0.0612, which reads v=0.06.
  g.hover_y = g.plot_area().top;
  const std::string readout = g.readout_text(0.0388, 0.0612);
  const std::string want = "  v=0.06  h 0.04";
  ASSERT_GE(readout.size(), want.size()) << readout;
  // Just the end of the text is compared, so the label in front of it does not matter.
  EXPECT_EQ(readout.substr(readout.size() - want.size()), want) << readout;
}

// Near 1e17 adding a step of 1 no longer changes a double; an unbounded loop would never end.
TEST(AxisTicks, BoundedWhereTheStepVanishes) {
  std::vector<double> ticks;
  // Doubles near 1e17 are 16 apart, so 1e17 + 1 is 1e17 again and the ticks stop after the first.
  axis_ticks(1e17, 1e17 + 64, 1.0, ticks);
  EXPECT_EQ(ticks.size(), 1u);
  // Here the step does work but would give a billion ticks; the count is limited to 1000.
  axis_ticks(0, 1e9, 1.0, ticks);
  EXPECT_EQ(ticks.size(), 1000u);

  GraphFixture f(0);
  // The padding of 1e-9 still moves the ends, but doubles near 3e6 are about 4.7e-10 apart, so
  // adding 2e-10 rounds back to the same tick.
  f.graph.series_list[0].values = {3e6, 3e6, 3e6};  // a step of 2e-10, below half the spacing
  const auto [lo, hi] = f.graph.value_range();
  axis_ticks(lo, hi, tick_step(hi - lo), ticks);
  ASSERT_EQ(ticks.size(), 1u);
  std::vector<std::string> labels;
  axis_labels(ticks, labels);
  EXPECT_EQ(f.graph.margin_for_labels(Style{}, labels), 14 + 8 * 7);  // '3000000'
}

TEST(GraphLayout, MarginsAndLabelStride) {
  struct Case {
    const char* name;
    int width;
    std::vector<double> values;  // besides the count, the label widths matter
    int samples;
    int want_margin, want_plot_width, want_stride;
  };
  // The strides fit nine label slots across the wide plots: 120 / 9 is rounded up to 14 and 10 / 9
  // to 2. The six-character labels need 14 + 48 = 62 pixels. At width 150 a third is 50, less than
  // 62, but the margin does not go below 56, which leaves 150 - 56 - 8 = 86.
  const Case cases[] = {
      {"920 wide, labels of 3 characters", 920, {0, 1}, 120, 56, 856, 14},
      {"150 wide: one label slot", 150, {0, 1}, 120, 56, 86, 120},
      {"wide labels widen the margin", 920, {0, 123456}, 10, 14 + 6 * 8, 920 - 62 - 8, 2},
      {"but not beyond a third of the width", 150, {0, 123456}, 10, 56, 86, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture f(c.samples, c.width);
    std::vector<double> values(c.samples, c.values[0]);
    // Two different values fix the range and so the label widths, while the number of samples
    // fixes the stride.
    values.back() = c.values[1];
    f.graph.series_list[0].values = values;
    const auto [lo, hi] = f.graph.value_range();
    std::vector<double> ticks;
    axis_ticks(lo, hi, tick_step(hi - lo), ticks);
    std::vector<std::string> labels;
    axis_labels(ticks, labels);
    // Must be set before the checks below: plot_area takes its width from left_margin, and the
    // stride depends on that width.
    f.graph.left_margin = f.graph.margin_for_labels(Style{}, labels);
    EXPECT_EQ(f.graph.left_margin, c.want_margin);
    EXPECT_EQ(f.graph.plot_area().width, c.want_plot_width);
    EXPECT_EQ(f.graph.label_stride(), c.want_stride);
  }
  GraphFixture none(0);
  EXPECT_EQ(none.graph.margin_for_labels(Style{}, {}), 56);  // 14 without ticks, min_margin wins
}

TEST(GraphReadout, LabelValueAndSeries) {
  GraphFixture f(10);
  Graph& g = f.graph;
  g.series_list[0].name = "h1";
  g.series_list[0].values[3] = 12.5;
  // Shorter than the ten samples, with text at the hovered index 3.
  g.x_labels = {"", "", "", "30s"};
  // 856 / 10 = 85.6 pixels per sample: sample 3 spans 56 + 256.8 .. 56 + 342.4
  g.handle_motion(56 + 300, 6);
  ASSERT_EQ(g.hover_sample(), 3);
  // y = 6 is the top of the plot, so v is the upper end, 100. Two spaces separate the parts.
  const std::string text = g.readout_text(0, 100);
  EXPECT_EQ(text, "30s  v=100  h1 12.5");
  g.series_list[0].lost.assign(10, 0);
  g.series_list[0].lost[3] = 1;
  EXPECT_EQ(g.readout_text(0, 100), "30s  v=100  h1 lost");
  g.series_list[0].lost.clear();

  // This series has no value at index 3, so it adds nothing to the read-out, not even its name.
  g.add_series("short", Rgb{}, {1});
  Series candles;
  candles.kind = 1;
  candles.candles = {{1, 4, 0.5, 2}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1.5, 2.25, 0.75, 1}};
  g.series_list.push_back(candles);
  // The plot is 188 high, so 94 below its top is the middle of 0..100.
  g.handle_motion(56 + 300, 6 + 94);  // half the plot height: v in the middle
  EXPECT_EQ(g.readout_text(0, 100), "30s  v=50  h1 12.5  O 1.5 H 2.25 L 0.75 C 1");
  // 856 / 85.6 = 10, one past the last index 9. The label is then empty and the series drop out,
  // leaving the axis value alone.
  g.handle_motion(56 + 856, 6);  // sample 10: past every series and label
  EXPECT_EQ(g.readout_text(0, 1), "  v=1");
}

// Fields the owner or the input may leave anywhere: nothing may read outside the data.
TEST(Graph, WildViewFieldsStayInsideTheData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double start, span; };
  // A NaN compares false with everything and so can slip through a limit made of comparisons, and
  // converting a NaN or a huge double to int is undefined. The finite cases start before the data,
  // run past its end or have almost no span.
  const Case cases[] = {{nan, 0}, {0, nan}, {1e300, 0}, {-1e300, 0}, {-3.5, 4}, {7.5, 100},
                        {0, 1e-300}, {inf, inf}, {-inf, 5}, {95, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " span " << c.span);
    GraphFixture f(10);
    Graph& g = f.graph;
    g.series_list[0].kind = 2;  // candles shorter than the line below
    // The lengths differ on purpose: two candles, three line values and one label, so an index
    // that is valid in one may lie past the end of another.
    g.series_list[0].candles = {{1, 2, 0, 1}, {1, 2, 0, 1}};
    g.add_series("b", Rgb{}, {1, 2, 3});
    g.x_labels = {"a"};
    g.view_start = c.start;
    g.view_span = c.span;
    const auto [first, end] = g.visible_indices();
    EXPECT_GE(first, 0);
    EXPECT_LE(end, g.sample_count());
    EXPECT_LE(first, end);
    // The results are not compared, since what matters here is that the calls cope with such a
    // view at all.
    g.value_range();
    g.label_stride();
    for (int x : {-100000, 0, 60, 500, 100000}) {
      g.handle_motion(x, 50);
      g.readout_text(0, 1);
    }
    // Panning and zooming then start from the same wild fields instead of a view that was put in
    // order first.
    g.handle_key(XK_Right);
    g.handle_press(500, 50, Button4);
  }
}

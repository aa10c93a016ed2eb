// Graph drawing on Xvfb: series colours, candles, the dashed crosshair with its read-out box,
// the outer border, and frames drawn from wild field values.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/graph.h"

#include <cmath>
#include <limits>

#include "draw/shape.h"
#include "widget_support.h"

namespace {

constexpr unsigned long white = pack_rgb(255, 255, 255);
constexpr unsigned long axis = pack_rgb(150, 150, 150);
constexpr unsigned long line = pack_rgb(60, 60, 60);         // "default" outline
constexpr unsigned long text_colour = pack_rgb(20, 20, 20);  // "default" text
constexpr Rgb red{200, 30, 30};
constexpr Rgb blue{30, 80, 200};

using GraphDrawing = WidgetWindow;

// A graph filling the 400x200 window with two crossing line series.
struct TwoLines {
  Graph graph;
  TwoLines(Display* display, int screen, Window window, GC gc, StyleTable* table)
      : graph(display, screen, window, gc, table, 0, 0, 400, 200) {
    graph.series_list.clear();
    graph.x_labels.clear();
    std::vector<double> up, down;
    for (int i = 0; i <= 20; ++i) {
      up.push_back(i);
      down.push_back(20 - i);
      graph.x_labels.push_back(i % 10 == 0 ? std::to_string(i) + "s" : "");
    }
    graph.add_series("up", red, up);
    graph.add_series("down", blue, down);
  }
};

}  // namespace

TEST_F(GraphDrawing, LinesInTheirSeriesColours) {
  TwoLines two(display, screen, window, gc, &table);
  two.graph.draw();
  const PlotArea plot = two.graph.plot_area();
  // below the legend only the lines carry these colours
  EXPECT_GT(count(plot.left, 60, plot.left + plot.width, plot.bottom, packed_rgb(red)), 100);
  EXPECT_GT(count(plot.left, 60, plot.left + plot.width, plot.bottom, packed_rgb(blue)), 100);
  // the rising line is low on the left and high on the right
  EXPECT_GT(count(plot.left, plot.bottom - 30, plot.left + 30, plot.bottom, packed_rgb(red)), 0);
  EXPECT_EQ(count(plot.left, plot.bottom - 30, plot.left + 30, plot.bottom, packed_rgb(blue)), 0);
  // value labels, index labels and legend texts
  EXPECT_GT(count(0, 0, plot.left, plot.bottom, text_colour), 20);
  EXPECT_GT(count(plot.left, plot.bottom, plot.left + plot.width, 200, text_colour), 20);
  EXPECT_GT(count(plot.left + 32, 10, plot.left + 120, 42, text_colour), 20);
  // axis frame and outer border
  EXPECT_EQ(pixel(plot.left, (plot.top + plot.bottom) / 2), axis);
  EXPECT_EQ(pixel(0, 100), line);
  EXPECT_EQ(pixel(399, 100), white);  // the border's right edge is at x1, outside the window
}

// The drawn axis sizes its margin to the labels that tell the ticks apart: 0.04, 0.042, ..., 0.06.
TEST_F(GraphDrawing, MarginFitsValueLabelsWithTheirAddedDecimals) {
  Graph graph(display, screen, window, gc, &table, 0, 0, 400, 200);
  graph.series_list.clear();
  graph.add_series("h", red, {0.041, 0.05, 0.059});
  graph.min_margin = 0;
  graph.draw();
  EXPECT_EQ(graph.left_margin, 14 + measure(style_lookup(table, ""), "0.042"));
}

TEST_F(GraphDrawing, CrosshairAndReadoutUnderThePointer) {
  TwoLines two(display, screen, window, gc, &table);
  Graph& g = two.graph;
  g.draw();  // settles left_margin
  const PlotArea plot = g.plot_area();
  const int hx = plot.left + plot.width / 2 + 3;
  const int hy = plot.top + plot.height * 3 / 4;
  EXPECT_TRUE(g.handle_motion(hx, hy));
  g.draw();

  // dashed: both axis-coloured and background pixels along the vertical line below the box
  const std::vector<unsigned long> column = read_pixels(display, window, hx, 40, 1, plot.bottom - 40);
  int on = 0, off = 0;
  for (unsigned long p : column) {
    on += p == axis;
    off += p == white;
  }
  EXPECT_GT(on, 10);
  EXPECT_GT(off, 10);
  const std::vector<unsigned long> row = read_pixels(display, window, plot.left + 1, hy, plot.width - 2, 1);
  EXPECT_GT(std::count(row.begin(), row.end(), axis), 20);

  // the box right of the pointer: frame in the axis colour, text inside
  const Style style = style_lookup(table, "");
  const auto [lo, hi] = g.value_range();
  const std::string text = g.readout_text(lo, hi);
  EXPECT_EQ(text.rfind("10s  v=", 0), 0u) << text;
  const int tw = measure(style, text);
  const int bx = std::min(hx + 12, plot.left + plot.width - tw - 10);
  EXPECT_EQ(pixel(bx, 12), axis);
  EXPECT_EQ(pixel(bx + tw + 8, 28), axis);
  EXPECT_GT(count(bx + 1, 13, bx + tw + 8, 28, text_colour), 20);

  // the line style is solid again for the next widget
  XGCValues values;
  XGetGCValues(display, gc, GCLineStyle | GCLineWidth, &values);
  EXPECT_EQ(values.line_style, LineSolid);
  EXPECT_EQ(values.line_width, 1);

  // outside the plot: no crosshair
  clear();
  g.handle_motion(plot.left - 5, hy);
  g.draw();
  EXPECT_EQ(count(hx, 40, hx + 1, plot.bottom, axis), 0);
}

TEST_F(GraphDrawing, ReadoutNearTheRightEdgeMovesLeft) {
  TwoLines two(display, screen, window, gc, &table);
  Graph& g = two.graph;
  g.draw();
  const PlotArea plot = g.plot_area();
  const int right = plot.left + plot.width;
  g.handle_motion(right - 2, plot.top + 20);
  g.draw();
  // the box ends 2 pixels inside the plot's right edge
  EXPECT_EQ(pixel(right - 2, 20), axis);
  EXPECT_EQ(pixel(right - 1, 20), white);
}

TEST_F(GraphDrawing, CandlesInUpAndDownColours) {
  Graph g(display, screen, window, gc, &table, 0, 0, 400, 200);  // the demo candles and MA(5)
  g.draw();
  const PlotArea plot = g.plot_area();
  EXPECT_GT(count(plot.left, 50, plot.left + plot.width, plot.bottom, pack_rgb(0, 150, 0)), 50);
  EXPECT_GT(count(plot.left, 50, plot.left + plot.width, plot.bottom, pack_rgb(200, 30, 30)), 50);
  EXPECT_GT(count(plot.left, 50, plot.left + plot.width, plot.bottom, pack_rgb(230, 126, 34)), 50);
  clear();
  g.series_list[0].kind = 1;  // OHLC bars
  g.draw();
  EXPECT_GT(count(plot.left, 50, plot.left + plot.width, plot.bottom, pack_rgb(0, 150, 0)), 50);
}

namespace {

// Field values that the owner or the input may leave behind, for a graph at (20, 20) in the
// otherwise white window.
struct WildGraph {
  const char* name;
  int width, height;
  std::vector<double> values;
  double view_start, view_span;
  int hover_x, hover_y;
};

std::vector<WildGraph> wild_graphs() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"huge constant", 360, 160, {1e20, 1e20, 1e20}, 0, 0, 200, 100},
      {"near-constant above two million", 360, 160, {3e6, 3e6 + 1e-9, 3e6}, 0, 0, 200, 100},
      {"view start NaN", 360, 160, {1, 2, 3}, nan, 0, 200, 100},
      {"view far right", 360, 160, {1, 2, 3}, 1e300, 0, 200, 100},
      {"view far left", 360, 160, {1, 2, 3}, -1e300, 2, 200, 100},
      {"tiny span", 360, 160, {1, 2, 3}, 0.5, 1e-300, 200, 100},
      {"infinite values", 360, 160, {-inf, 0, inf, nan}, 0, 0, 200, 100},
      {"extreme values", 360, 160, {-1e308, 1e308}, 0, 0, 200, 100},
      {"no samples", 360, 160, {}, 0, 0, 200, 100},
      {"plot without width", 64, 160, {1, 2, 3}, 0, 0, 76, 100},
      {"plot without height", 360, 32, {1, 2, 3}, 0, 0, 200, 26},
      {"negative plot", 20, 10, {1, 2, 3}, 0, 0, 25, 25},
  };
}

constexpr Rgb wild_panel{250, 240, 200};

// Draws one wild graph (the demo candles cut short, the wild values as its line) into the
// cleared window and waits until the server has drawn it.
void draw_wild(WidgetWindow& f, const WildGraph& c, int min_margin) {
  f.clear();
  Graph g(f.display, f.screen, f.window, f.gc, &f.table, 20, 20, c.width, c.height);
  g.background_rgb = wild_panel;
  g.series_list[0].candles.resize(2);  // shorter than the line and the labels
  g.series_list[1].values = c.values;
  g.view_start = c.view_start;
  g.view_span = c.view_span;
  g.min_margin = min_margin;
  g.handle_motion(c.hover_x, c.hover_y);
  g.draw();
  XSync(f.display, False);
}

}  // namespace

// Whatever the fields hold, a frame draws without reading outside the data, dividing by zero
// or hanging (run under the sanitizers), and it draws the whole widget: its panel and, last of
// all, the border around it.
TEST_F(GraphDrawing, WildFieldsStillDraw) {
  for (const WildGraph& c : wild_graphs()) {
    for (int min_margin : {56, 0}) {
      SCOPED_TRACE(testing::Message() << c.name << ", min_margin " << min_margin);
      draw_wild(*this, c, min_margin);
      const int x1 = 20 + c.width;
      const int y1 = 20 + c.height;
      EXPECT_GT(count(20, 20, x1, y1, packed_rgb(wild_panel)), 0);
      EXPECT_EQ(pixel(20, 20), line);
      EXPECT_EQ(pixel(x1, y1), line);
      EXPECT_GE(count(20, 20, x1 + 1, y1 + 1, line), c.width + c.height);
    }
  }
}

// Nothing of a wild frame lands outside the widget: texts, the read-out box, the legend and, in
// a graph smaller than its margins, the series would reach past its edges unclipped.
TEST_F(GraphDrawing, WildFieldsDrawNothingOutsideTheWidget) {
  for (const WildGraph& c : wild_graphs()) {
    for (int min_margin : {56, 0}) {
      SCOPED_TRACE(testing::Message() << c.name << ", min_margin " << min_margin);
      draw_wild(*this, c, min_margin);
      EXPECT_EQ(drawn_outside(20, 20, 20 + c.width, 20 + c.height), 0);
    }
  }
}

TEST_F(GraphDrawing, CandleGeometryAtTwentyPixelsPerSample) {
  Graph g(display, screen, window, gc, &table, 0, 0, 400, 200);
  g.min_margin = 72;  // plot width 320 for 16 samples
  Series candles;
  candles.kind = 2;
  candles.candles.assign(16, Candle{1, 3, 0, 2});
  candles.candles[9] = Candle{1.5, 3, 0, 1.5};  // open = close
  g.series_list = {candles};
  g.draw();
  ASSERT_DOUBLE_EQ(g.sample_width(), 20);
  const PlotArea plot = g.plot_area();
  const auto [lo, hi] = g.value_range();
  const auto y_of = [&](double v) { return plot.top + static_cast<int>((hi - v) / (hi - lo) * plot.height); };
  const auto centre = [&](int i) { return plot.left + 20 * i + 10; };
  const unsigned long up = pack_rgb(0, 150, 0);

  // candlestick bodies 12 pixels wide; a flat one still 1 pixel high
  EXPECT_EQ(count(centre(4) - 10, y_of(1.5), centre(4) + 10, y_of(1.5) + 1, up), 12);
  EXPECT_EQ(count(centre(9) - 3, plot.top, centre(9) - 2, plot.bottom, up), 1);

  // OHLC ticks 7 pixels long (a one-pixel line leaves out its end point): the open ends left
  // of the wick, the close starts on it
  clear();
  g.series_list[0].kind = 1;
  g.draw();
  EXPECT_EQ(count(centre(4) - 10, y_of(1), centre(4), y_of(1) + 1, up), 7);
  EXPECT_EQ(count(centre(4), y_of(2), centre(4) + 10, y_of(2) + 1, up), 7);
}

TEST_F(GraphDrawing, RasterisedPanelGetsNoOuterBorder) {
  RoundedMode rounded;
  StyleTable themed;  // the start-up styles in the theme's colours
  themed.display = display;
  themed.window = window;
  themed.screen = screen;
  themed.gc = gc;
  add_startup_styles(themed);
  const Style style = style_lookup(themed, "");
  Graph g(display, screen, window, gc, &themed, 20, 20, 300, 150);
  g.draw();
  EXPECT_FALSE(take_panel_rasterised());  // read and cleared by the draw
  // the square X outline would pass through the corner that the rounded panel leaves out
  EXPECT_NE(pixel(20, 20), style.line_pixel & 0xffffff);
  EXPECT_NE(pixel(320, 170), style.line_pixel & 0xffffff);
}

// A zoomed view's partial samples lie beyond the plot: no line, wick or body may be drawn
// there, and nothing at all outside the widget.
TEST_F(GraphDrawing, SeriesStayInsideThePlot) {
  struct Case {
    const char* name;
    double view_start, view_span;
  };
  const Case cases[] = {
      {"after one zoom in", 0.8, 6.4},
      {"partial samples on the right", 10.2, 5},
      {"partial samples on the left", 20.7, 5},
      {"whole series", 0, 0},
  };
  const int x0 = 40, y0 = 20, x1 = 340, y1 = 170;
  // the demo candles' up and down colours, MA(5) and the zigzag
  const unsigned long series_colours[] = {pack_rgb(0, 150, 0), pack_rgb(200, 30, 30), pack_rgb(230, 126, 34),
                                          packed_rgb(blue)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    Graph g(display, screen, window, gc, &table, x0, y0, x1 - x0, y1 - y0);
    std::vector<double> zigzag;
    for (int i = 0; i < 48; ++i) zigzag.push_back(i % 2 ? 95 : 105);
    g.add_series("zigzag", blue, zigzag);
    g.view_start = c.view_start;
    g.view_span = c.view_span;
    g.draw();
    XSync(display, False);
    const PlotArea plot = g.plot_area();
    const std::vector<unsigned long> pixels = read_pixels(display, window, 0, 0, 400, 200);
    int outside_widget = 0, outside_plot = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 400; ++x) {
        const unsigned long p = pixels[y * 400 + x];
        if (x < x0 || x > x1 || y < y0 || y > y1) {
          outside_widget += p != white;
        } else if (x < plot.left || x > plot.left + plot.width || y < plot.top || y > plot.bottom) {
          outside_plot += std::count(std::begin(series_colours), std::end(series_colours), p) > 0;
        }
      }
    EXPECT_EQ(outside_widget, 0);
    EXPECT_EQ(outside_plot, 0);
  }
  // the shared GC is unclipped again for the next widget
  XSetForeground(display, gc, packed_rgb(red));
  XFillRectangle(display, window, gc, 350, 180, 10, 10);
  EXPECT_EQ(count(350, 180, 360, 190, packed_rgb(red)), 100);
}

// No line runs to or from a lost sample; each series marks its losses with a small square in
// its own colour and row at the bottom of the plot.
TEST_F(GraphDrawing, LostSampleBreaksTheLineAndIsMarked) {
  Graph g(display, screen, window, gc, &table, 0, 0, 400, 200);
  g.series_list.clear();
  g.x_labels.clear();
  g.add_series("h1", red, {10, 12, 0, 12, 10});
  g.add_series("h2", blue, {11, 11, 0, 11, 11});
  g.series_list[0].lost = {0, 0, 1, 0, 0};
  g.series_list[1].lost = {0, 0, 1};
  g.draw();
  const PlotArea plot = g.plot_area();
  const int before = g.sample_x(1), lost = g.sample_x(2), after = g.sample_x(3);
  for (const Rgb& colour : {red, blue}) {
    const unsigned long p = packed_rgb(colour);
    // the answers either side still have their lines
    EXPECT_GT(count(plot.left, plot.top, before, plot.bottom, p), 20);
    EXPECT_GT(count(after, plot.top, plot.left + plot.width, plot.bottom, p), 20);
    // nothing between them but the marks
    EXPECT_EQ(count(before + 2, plot.top, after - 1, plot.bottom - 8, p), 0);
  }
  EXPECT_EQ(count(lost - 1, plot.bottom - 4, lost + 2, plot.bottom - 1, packed_rgb(red)), 9);
  EXPECT_EQ(count(lost - 1, plot.bottom - 8, lost + 2, plot.bottom - 5, packed_rgb(blue)), 9);
  EXPECT_EQ(count(before + 2, plot.bottom - 8, after - 1, plot.bottom, packed_rgb(red)), 9);
}

// A time graph: line and candle series over a common sample index, with a zoomable, pannable
// view window, a self-fitting value axis, a legend and a crosshair read-out under the pointer.
//
// Input operations return true when they consumed the event; draw() writes only left_margin
// (and its own scratch buffers).
#pragma once
#include <X11/Xlib.h>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "draw/style.h"
#include "shell/rgb.h"
#include "widgets/widget.h"

// Series data
struct Candle {
  double open, high, low, close;
};

// What a series draws; `kind` holds one of these, and any other value means candlesticks.
enum SeriesKind { series_line = 0, series_ohlc_bars = 1, series_candlesticks = 2 };

struct Series {
  std::string name;
  Rgb rgb{0, 100, 200};
  int kind = series_line;  // a SeriesKind
  std::vector<double> values;
  std::vector<unsigned char> lost;  // line series: nonzero where the sample was lost
  std::vector<Candle> candles;
  Rgb up_rgb{0, 150, 0};
  Rgb down_rgb{200, 30, 30};

  bool is_lost(std::size_t i) const { return i < lost.size() && lost[i] != 0; }
};

// The plot rectangle inside the margins
struct PlotArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int bottom = 0;
};

struct Graph {
  Widget base;
  std::vector<Series> series_list;
  std::vector<std::string> x_labels;
  double view_start = 0.0;
  double view_span = 0.0;  // <= 0: all samples
  unsigned char auto_range = 1;
  double fixed_min = 0.0;
  double fixed_max = 1.0;
  int min_margin = 56;
  int left_margin = 56;
  int bottom_margin = 20;
  unsigned char dragging = 0;
  int drag_x = 0;
  double drag_start = 0.0;
  unsigned char hovering = 0;
  int hover_x = 0;
  int hover_y = 0;
  Rgb background_rgb;
  Rgb grid_rgb;
  Rgb axis_rgb;
  std::function<void(double, double)> on_view_change;  // (start, span); empty = none

  // scratch kept between frames so that a redraw does not allocate
  std::vector<XPoint> line_points;
  std::vector<double> tick_values;
  std::vector<std::string> tick_labels;
  std::string text_buffer;
  std::string readout_buffer;

  // Construction: theme colours and the demo data
  Graph(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y, int width,
        int height);
  void add_series(const std::string& name, const Rgb& rgb, const std::vector<double>& values);

  // View window and geometry (no X)
  int sample_count() const;
  double effective_span() const;
  PlotArea plot_area() const;  // with the current left_margin
  double sample_width() const;
  int sample_x(int index) const;                   // centre of a sample
  std::pair<int, int> visible_indices() const;     // [i0, i_end) limited to 0..n
  std::pair<double, double> value_range() const;   // never an empty range
  void zoom(double factor, double anchor);

  // Input
  bool handle_key(unsigned long keysym);
  bool handle_press(int x, int y, int button);
  bool handle_motion(int x, int y);
  bool handle_release(int x, int y, int button);

  // Layout of a frame (no X)
  int margin_for_labels(const Style& style, const std::vector<std::string>& labels) const;
  int label_stride() const;
  int hover_sample() const;  // the sample under the pointer, -1 for none
  std::string readout_text(double lo, double hi) const;
  void readout_text_into(std::string& text, double lo, double hi) const;  // reuses text's storage

  // Drawing
  void draw();
};

// A series' legend entry: its name, then its last value or " lost" (reuses text's storage)
void legend_text_into(std::string& text, const Series& series);

// Pixel coordinates: truncated toward zero and kept in the 16-bit range of the protocol (NaN: 0)
int clamp_coord(double v);

// Axis numbers
constexpr int value_decimals = 2;
std::string format_value(double v);  // value_decimals decimals, trailing zeros and point removed
void append_value(std::string& text, double v, int decimals);  // the same with `decimals`
double tick_step(double range);
// The ticks of [lo, hi] into `ticks`; bounded even where adding the step no longer grows the value.
void axis_ticks(double lo, double hi, double step, std::vector<double>& ticks);
// The ticks' labels into `labels`: format_value's, or where two of those would read the same,
// the fewest decimals more, up to six in all, that tell every tick apart (reuses the strings'
// storage).
void axis_labels(const std::vector<double>& ticks, std::vector<std::string>& labels);

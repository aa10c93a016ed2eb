// The graph's data, view window and input handling; its drawing lives in graph_draw.cpp.
#include "widgets/graph.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "shell/format.h"
#include "shell/theme.h"

namespace {

// Keeps a graph's series and its view window (view_start, view_span) and turns both into plot
// geometry and input responses. The constructor fills it with pseudo-random demo candles, their
// moving average and half-hour labels. The geometry methods work everything out on demand from the
// series, the widget's box and left_margin, so no cached layout has to be refreshed after a
// change. Keys, wheel and drags move the window within the samples and report it through
// on_view_change; a left press starts a drag, motion pans from there and the release ends it.
constexpr int demo_candle_count = 48;

// The demo's 32-bit linear congruential generator, yielding 0..1.
struct DemoRandom {
  std::uint32_t state = 12345;
  double next() {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 16) & 32767) / 32767.0;
  }
};

std::vector<Candle> demo_candles() {
  DemoRandom random;
  std::vector<Candle> candles;
  candles.reserve(demo_candle_count);
  double open = 100.0;
  for (int k = 0; k < demo_candle_count; ++k) {
    Candle c{};
    c.open = open;
    // The draws run from -1.84 to 2.16, so closes drift upward by about 0.16 a candle. Close, high
    // and low each take the next number in this order; swapping them changes the whole demo
    // series.
    c.close = open + (random.next() - 0.46) * 4.0;
    c.high = std::max(c.open, c.close) + random.next() * 1.2;
    c.low = std::min(c.open, c.close) - random.next() * 1.2;
    candles.push_back(c);
    open = c.close;
  }
  return candles;
}

// Mean of the closes of candles i - 4 .. i, as many as exist.
std::vector<double> moving_average(const std::vector<Candle>& candles) {
  std::vector<double> values;
  values.reserve(candles.size());
  for (std::size_t i = 0; i < candles.size(); ++i) {
    // Candle 2 averages candles 0..2 and divides by 3; candle 6 averages 2..6 and divides by 5.
    const std::size_t first = i >= 4 ? i - 4 : 0;
    double sum = 0.0;
    for (std::size_t j = first; j <= i; ++j) sum += candles[j].close;
    values.push_back(sum / static_cast<double>(i - first + 1));
  }
  return values;
}

// '9:30', '10:00', ... '33:00': the hour is not wrapped at 24.
std::vector<std::string> demo_labels() {
  std::vector<std::string> labels;
  labels.reserve(demo_candle_count);
  for (int k = 0; k < demo_candle_count; ++k) {
    const int minutes = 570 + 30 * k;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", minutes / 60, minutes % 60);
    labels.emplace_back(text);
  }
  return labels;
}

// An index from a fractional position, limited to 0..n (NaN counts as 0).
int index_at_position(double v, int n) {
  if (!(v > 0.0)) return 0;
  // Compared as doubles before the cast, because converting a double too large for int is
  // undefined.
  if (v >= static_cast<double>(n)) return n;
  return static_cast<int>(v);
}

// Widens [lo, hi] to the series' samples first .. end - 1: a line's answered values, the
// lows and highs of candles.
void widen_to_series(const Series& s, int first, int end, double& lo, double& hi) {
  if (s.kind == series_line) {
    // `end` comes from the longest series, so a shorter one must stop at its own size.
    const int stop = std::min(end, static_cast<int>(s.values.size()));
    for (int i = first; i < stop; ++i) {
      if (s.is_lost(i)) continue;  // its 0 is no answer
      lo = std::min(lo, s.values[i]);
      hi = std::max(hi, s.values[i]);
    }
    return;
  }
  const int stop = std::min(end, static_cast<int>(s.candles.size()));
  for (int i = first; i < stop; ++i) {
    lo = std::min(lo, s.candles[i].low);
    hi = std::max(hi, s.candles[i].high);
  }
}

}  // namespace

Graph::Graph(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y, int width,
             int height)
    : base(make_widget(display, screen, drawable, gc, styles, x, y, width, height, "XGraph", "Graph")) {
  const Theme* theme = current_theme();
  background_rgb = theme ? theme->background : Rgb{255, 255, 255};
  grid_rgb = theme ? theme->border : Rgb{225, 225, 225};
  axis_rgb = theme ? theme->muted : Rgb{150, 150, 150};

  Series demo;
  demo.name = "DEMO";
  demo.rgb = Rgb{60, 60, 60};
  demo.kind = series_candlesticks;
  demo.candles = demo_candles();
  // Has to be computed before `demo` is moved into the list, which takes its candles along.
  const std::vector<double> average = moving_average(demo.candles);
  series_list.push_back(std::move(demo));
  add_series("MA(5)", Rgb{230, 126, 34}, average);
  x_labels = demo_labels();
}

void Graph::add_series(const std::string& name, const Rgb& rgb, const std::vector<double>& values) {
  Series series;
  series.name = name;
  series.rgb = rgb;
  series.values = values;
  series_list.push_back(std::move(series));
}

// ---- view window and geometry

int Graph::sample_count() const {
  // The longest series sets the count; labels in x_labels do not extend it.
  std::size_t n = 0;
  for (const Series& s : series_list) n = std::max({n, s.values.size(), s.candles.size()});
  return static_cast<int>(n);
}

double Graph::effective_span() const {
  const double n = sample_count();
  // written so that a NaN span also means all
  if (!(view_span > 0.0 && view_span <= n)) return n;
  return view_span;
}

PlotArea Graph::plot_area() const {
  PlotArea plot;
  plot.left = base.x0 + left_margin;
  // A box 400 wide with a left margin of 56 leaves a plot of 336. A small box can give zero or a
  // negative width or height, so callers test for that. Since draw() rewrites left_margin, pointer
  // input is measured against the margin of the last frame drawn.
  plot.width = (base.x1 - base.x0) - left_margin - 8;
  plot.top = base.y0 + 6;
  plot.height = (base.y1 - base.y0) - bottom_margin - 12;
  plot.bottom = plot.top + plot.height;
  return plot;
}

double Graph::sample_width() const {
  const double eff = effective_span();
  const double width = plot_area().width;
  // With no samples the whole plot counts as one sample, which avoids dividing by zero.
  return eff > 0.0 ? width / eff : width;
}

int Graph::sample_x(int index) const {
  // The 0.5 aims at the sample's centre. At view_start 4.8 and 10 pixels a sample, index 4 lands 3
  // pixels left of the plot, being only partly in view.
  const double offset = std::trunc((index - view_start + 0.5) * sample_width());
  return clamp_coord(plot_area().left + offset);
}

std::pair<int, int> Graph::visible_indices() const {
  const int n = sample_count();
  // Rounds outward so that partly visible samples count: start 4.8 and span 38.4 give indices 4 up
  // to, not including, 44.
  const int first = index_at_position(std::floor(view_start), n);
  const int end = index_at_position(std::ceil(view_start + effective_span()), n);
  return {first, std::max(first, end)};
}

std::pair<double, double> Graph::value_range() const {
  double lo = fixed_min;
  double hi = fixed_max;
  if (auto_range) {
    // Starts inverted so that the first sample sets both ends; if none is found, hi stays below lo
    // and the range becomes 0..1.
    lo = 1e300;
    hi = -1e300;
    const auto [first, end] = visible_indices();
    for (const Series& s : series_list) widen_to_series(s, first, end, lo, hi);
    if (hi < lo) return {0.0, 1.0};
    const double pad = (hi - lo) * 0.06 + 1e-9;
    lo -= pad;
    hi += pad;
  }
  // a constant beyond the padding's precision would divide every height by zero
  if (hi == lo) {
    // A constant 1e9 swallows the 1e-9 padding and is widened by 1000 each way. Equal fixed limits
    // also end up here.
    const double widen = std::max(1.0, std::fabs(lo) * 1e-6);
    lo -= widen;
    hi += widen;
  }
  return {lo, hi};
}

void Graph::zoom(double factor, double anchor) {
  const int n = sample_count();
  if (n < 1) return;
  const double old_span = effective_span();
  // With fewer than 5 samples this stores 5, which effective_span() then reads as all samples.
  const double new_span = std::max(5.0, std::min(factor * old_span, static_cast<double>(n)));
  view_span = new_span;
  // Keeps the data position under the anchor in place. Zooming 48 samples by 0.8 around 0.5 gives
  // span 38.4 and start 24 - 19.2 = 4.8.
  double start = anchor * old_span + view_start - anchor * new_span;
  start = std::min(start, n - new_span);
  // The lower limit comes last because n - new_span is negative when there are fewer than 5
  // samples.
  view_start = std::max(start, 0.0);
  if (on_view_change) on_view_change(view_start, effective_span());
}

// ---- keys and pointer

bool Graph::handle_key(unsigned long keysym) {
  if (!base.focused || !base.enabled) return false;
  const double n = sample_count();
  const double eff = effective_span();
  switch (keysym) {
    case XK_plus:
    case XK_equal:
      // zoom() reports the change itself, so these cases return instead of reaching the shared
      // call below.
      zoom(0.8, 0.5);
      return true;
    case XK_minus:
      zoom(1.25, 0.5);
      return true;
    case XK_r:
    case XK_R:
    case XK_Home:
      view_start = 0.0;
      view_span = n;
      break;
    case XK_Left:
      view_start = std::max(view_start - 0.1 * eff, 0.0);
      break;
    case XK_Right:
      view_start = std::min(view_start + 0.1 * eff, std::max(n - eff, 0.0));
      break;
    default:
      return false;
  }
  if (on_view_change) on_view_change(view_start, effective_span());
  return true;
}

bool Graph::handle_press(int x, int y, int button) {
  if (!base.visible || !widget_hit(base, x, y) || !base.enabled) return false;
  // Set before the button is looked at, so a button that is not consumed still gives the graph the
  // focus its keys require.
  base.focused = 1;
  const PlotArea plot = plot_area();
  double anchor = 0.0;
  // The pointer's place across the plot as 0..1; a press on the margin counts as the nearest edge.
  if (plot.width > 0) anchor = std::clamp(static_cast<double>(x - plot.left) / plot.width, 0.0, 1.0);
  switch (button) {
    case Button4:
      zoom(0.8, anchor);
      return true;
    case Button5:
      zoom(1.25, anchor);
      return true;
    case Button1:
      dragging = 1;
      drag_x = x;
      drag_start = view_start;
      return true;
    default:
      return false;
  }
}

bool Graph::handle_motion(int x, int y) {
  // Recorded for any position, inside the graph or not; draw() decides whether the crosshair
  // applies.
  hovering = 1;
  hover_x = x;
  hover_y = y;
  if (!dragging) return true;
  const double width = sample_width();
  // a plot without width has no samples to pan by
  if (!(width > 0.0)) return true;
  const double n = sample_count();
  // Measured from the press rather than the previous motion, so the view returns when the pointer
  // does, even after hitting a limit. At 10 pixels a sample, dragging 30 right moves the start 3
  // samples back.
  double start = drag_start + (static_cast<double>(drag_x) - x) / width;
  start = std::min(start, std::max(n - effective_span(), 0.0));
  view_start = std::max(start, 0.0);
  if (on_view_change) on_view_change(view_start, effective_span());
  return true;
}

bool Graph::handle_release(int, int, int button) {
  // No hit test: a drag also ends when the button is released outside the widget.
  if (button != Button1 || !dragging) return false;
  dragging = 0;
  return true;
}

// ---- numbers

std::string format_value(double v) {
  std::string text;
  append_value(text, v, value_decimals);
  return text;
}

void append_value(std::string& text, double v, int decimals) {
  // The search begins at the appended number, since `text` may already hold a point. Without one
  // nothing is stripped, or 100 with no decimals would shrink to 1.
  const std::size_t start = text.size();
  append_format(text, "%.*f", decimals, v);
  if (text.find('.', start) == std::string::npos) return;  // no decimals, inf, nan
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
}

int clamp_coord(double v) {
  // std::clamp lets NaN through, and converting NaN to int is undefined.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, -32768.0, 32767.0)));
}

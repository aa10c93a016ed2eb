// Drawing the graph: panel, value axis, series, index axis, legend and crosshair read-out.
#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

#include "draw/font.h"
#include "draw/paint.h"
#include "draw/shape.h"
#include "widgets/graph.h"

namespace {

constexpr int max_ticks = 1000;
constexpr int lost_mark = 3;  // side of a lost sample's square; each series has its own row

// A line series' sample i as the read-out and the legend give it: " lost", or a blank and its value.
void append_line_sample(std::string& text, const Series& series, std::size_t i) {
  if (series.is_lost(i)) {
    text += " lost";
    return;
  }
  text += ' ';
  text += format_value(series.values[i]);
}

void draw_label(const Widget& widget, const Style& style, int x, int y, const std::string& text) {
  draw_widget_text(widget, style, style.text_pixel, clamp_coord(x), clamp_coord(y), text);
}

// A frame's value scale: y(v) = top + trunc((hi - v) / (hi - lo) * height).
struct ValueScale {
  double lo = 0.0;
  double hi = 1.0;
  int top = 0;
  int height = 0;
  int offset(double v) const { return clamp_coord(std::trunc((hi - v) / (hi - lo) * height)); }
  int y(double v) const { return clamp_coord(static_cast<double>(top) + offset(v)); }
};

// The points gathered so far as one polyline (a single point draws nothing); then none.
void flush_line(Graph& graph) {
  if (graph.line_points.size() >= 2)
    paint_lines(graph.base.display, graph.base.drawable, graph.base.gc, graph.line_points.data(),
                static_cast<int>(graph.line_points.size()));
  graph.line_points.clear();
}

// One polyline per run of answers: no line runs to or from a lost sample, which gets a small
// square on the bottom of the plot instead, in a row of its own for each series.
void draw_line_series(Graph& graph, const Series& series, const ValueScale& scale, int first, int end,
                      int mark_y) {
  const int stop = std::min(end, static_cast<int>(series.values.size()));
  Display* display = graph.base.display;
  XSetForeground(display, graph.base.gc, colour_pixel(graph.base, series.rgb));
  set_line_width(display, graph.base.gc, 2);
  for (int i = first; i < stop; ++i) {
    if (series.is_lost(i)) {
      flush_line(graph);
      const int mark_x = clamp_coord(graph.sample_x(i) - static_cast<double>(lost_mark / 2));
      paint_fill(display, graph.base.drawable, graph.base.gc, mark_x, mark_y, lost_mark, lost_mark);
      continue;
    }
    const XPoint point{static_cast<short>(graph.sample_x(i)), static_cast<short>(scale.y(series.values[i]))};
    graph.line_points.push_back(point);
  }
  flush_line(graph);
  set_line_width(display, graph.base.gc, 1);
}

void draw_candle_series(const Graph& graph, const Series& series, const ValueScale& scale, int first, int end) {
  Display* display = graph.base.display;
  const Drawable drawable = graph.base.drawable;
  GC gc = graph.base.gc;
  const double width = graph.sample_width();
  const int tick = std::max(1, clamp_coord(width * 0.35));
  const int body = std::max(1, clamp_coord(width * 0.6));
  const int stop = std::min(end, static_cast<int>(series.candles.size()));
  for (int i = first; i < stop; ++i) {
    const Candle& c = series.candles[i];
    const int x = graph.sample_x(i);
    XSetForeground(display, gc, colour_pixel(graph.base, c.close >= c.open ? series.up_rgb : series.down_rgb));
    paint_line(display, drawable, gc, x, scale.y(c.high), x, scale.y(c.low));
    if (series.kind == series_ohlc_bars) {
      const int open_y = scale.y(c.open);
      const int close_y = scale.y(c.close);
      paint_line(display, drawable, gc, clamp_coord(x - tick), open_y, x, open_y);
      paint_line(display, drawable, gc, x, close_y, clamp_coord(x + tick), close_y);
      continue;
    }
    const int a = scale.offset(std::max(c.open, c.close));
    const int b = scale.offset(std::min(c.open, c.close));
    paint_fill(display, drawable, gc, clamp_coord(x - body / 2), clamp_coord(scale.top + a), body,
               std::max(1, b - a));
  }
}

}  // namespace

// ---- numbers

double tick_step(double range) {
  const double raw = range / 6.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double q = raw / magnitude;
  if (q < 1.5) return magnitude;
  if (q < 3.5) return 2.0 * magnitude;
  if (q < 7.5) return 5.0 * magnitude;
  return 10.0 * magnitude;
}

void axis_ticks(double lo, double hi, double step, std::vector<double>& ticks) {
  ticks.clear();
  // + 0.0 turns the -0 of a range starting just below zero into a plain 0 label
  double t = std::ceil(lo / step) * step + 0.0;
  while (t <= hi && static_cast<int>(ticks.size()) < max_ticks) {
    ticks.push_back(t);
    // near 2^53 times the step, adding it no longer moves the value
    const double next = t + step;
    if (!(next > t)) break;
    t = next;
  }
}

void axis_labels(const std::vector<double>& ticks, std::vector<std::string>& labels) {
  // Ticks closer than this are only the range's guard around a constant series (a few 1e-10
  // apart): told apart, they would read 0.0449999998, 0.045, 0.0450000002, ...
  constexpr int label_decimals = 6;
  labels.resize(ticks.size());
  // ticks a gap apart differ in the gap's first digit: its decimals and one more always tell
  // them apart, rounding aside
  double gap = HUGE_VAL;
  for (std::size_t i = 1; i < ticks.size(); ++i) gap = std::min(gap, ticks[i] - ticks[i - 1]);
  const int most = gap > 0.0 && std::isfinite(gap)
                       ? std::clamp(1 - static_cast<int>(std::floor(std::log10(gap))), value_decimals,
                                    label_decimals)
                       : value_decimals;
  for (int decimals = value_decimals;; ++decimals) {
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      labels[i].clear();
      append_value(labels[i], ticks[i], decimals);
    }
    // the ticks rise, so labels that read the same stand side by side
    if (decimals >= most || std::adjacent_find(labels.begin(), labels.end()) == labels.end()) return;
  }
}

// ---- layout of a frame

int Graph::margin_for_labels(const Style& style, const std::vector<std::string>& labels) const {
  int widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, measure(style, label));
  int margin = std::max(min_margin, 14 + widest);
  const int third = (base.x1 - base.x0) / 3;
  if (third < margin) margin = std::max(min_margin, third);
  return margin;
}

int Graph::label_stride() const {
  const int width = plot_area().width;
  const int count = width >= 180 ? width / 90 : 1;
  const double stride = std::ceil(effective_span() / count);
  return stride > 1.0 ? static_cast<int>(std::min(stride, static_cast<double>(INT_MAX))) : 1;
}

int Graph::hover_sample() const {
  const double width = sample_width();
  if (!(width > 0.0)) return -1;
  const double r = std::floor((hover_x - plot_area().left) / width + view_start);
  if (!(r >= 0.0 && r < static_cast<double>(INT_MAX))) return -1;
  return static_cast<int>(r);
}

std::string Graph::readout_text(double lo, double hi) const {
  std::string text;
  readout_text_into(text, lo, hi);
  return text;
}

void Graph::readout_text_into(std::string& text, double lo, double hi) const {
  const int r = hover_sample();
  text.clear();
  if (r >= 0 && r < static_cast<int>(x_labels.size())) text += x_labels[r];
  const int height = plot_area().height;
  const double fraction = height > 0 ? static_cast<double>(hover_y - base.y0 - 6) / height : 0.0;
  text += "  v=";
  text += format_value(hi - fraction * (hi - lo));
  if (r < 0) return;
  for (const Series& s : series_list) {
    if (s.kind == series_line) {
      if (r >= static_cast<int>(s.values.size())) continue;
      text += "  ";
      text += s.name;
      append_line_sample(text, s, static_cast<std::size_t>(r));
    } else {
      if (r >= static_cast<int>(s.candles.size())) continue;
      const Candle& c = s.candles[r];
      text += "  O ";
      text += format_value(c.open);
      text += " H ";
      text += format_value(c.high);
      text += " L ";
      text += format_value(c.low);
      text += " C ";
      text += format_value(c.close);
    }
  }
}

void legend_text_into(std::string& text, const Series& series) {
  text = series.name;
  if (series.kind == series_line) {
    if (!series.values.empty()) append_line_sample(text, series, series.values.size() - 1);
  } else if (!series.candles.empty()) {
    text += ' ';
    text += format_value(series.candles.back().close);
  }
}

// ---- drawing

namespace {

// What the parts of one frame share.
struct Frame {
  Style style;
  unsigned long background = 0;
  unsigned long grid = 0;
  unsigned long axis = 0;
  PlotArea plot;
  int right = 0;  // plot.left + plot.width
  ValueScale scale;
  int first = 0;  // visible indices [first, end)
  int end = 0;
};

// Clips the shared GC to [x0, x1] x [y0, y1], both edges included. Nothing the graph draws
// may land beside it: that area is never cleared, so it would keep every frame's leftovers.
void clip_to(Display* display, GC gc, int x0, int y0, int x1, int y1) {
  paint_clip(display, gc, clamp_coord(x0), clamp_coord(y0), x1 - x0 + 1, y1 - y0 + 1);
}

void clip_to_widget(const Graph& graph) {
  const Widget& w = graph.base;
  clip_to(w.display, w.gc, w.x0, w.y0, w.x1, w.y1);
}

// The series stay inside the plot and its frame: a zoomed view's partial samples reach past it.
void clip_to_plot(const Graph& graph, const PlotArea& plot) {
  const Widget& w = graph.base;
  clip_to(w.display, w.gc, std::max(plot.left, w.x0), std::max(plot.top, w.y0),
          std::min(plot.left + plot.width, w.x1), std::min(plot.top + plot.height, w.y1));
}

void draw_value_axis(const Graph& graph, const Frame& frame) {
  Display* display = graph.base.display;
  for (std::size_t i = 0; i < graph.tick_values.size(); ++i) {
    const int y = frame.scale.y(graph.tick_values[i]);
    XSetForeground(display, graph.base.gc, frame.grid);
    paint_line(display, graph.base.drawable, graph.base.gc, frame.plot.left, y, frame.right, y);
    if (!frame.style.font) continue;
    const std::string& label = graph.tick_labels[i];
    draw_label(graph.base, frame.style, frame.plot.left - measure(frame.style, label) - 6, y + 4, label);
  }
}

void draw_index_axis(const Graph& graph, const Frame& frame) {
  Display* display = graph.base.display;
  const Drawable drawable = graph.base.drawable;
  GC gc = graph.base.gc;
  const PlotArea& plot = frame.plot;
  XSetForeground(display, gc, frame.axis);
  paint_line(display, drawable, gc, plot.left, plot.bottom, frame.right, plot.bottom);
  const long long stride = graph.label_stride();
  const long long end = std::min<long long>(frame.end, static_cast<long long>(graph.x_labels.size()));
  for (long long i = frame.first; i < end; i += stride) {
    const int x = graph.sample_x(static_cast<int>(i));
    XSetForeground(display, gc, frame.axis);
    paint_line(display, drawable, gc, x, plot.bottom, x, plot.bottom + 4);
    const std::string& label = graph.x_labels[i];
    if (frame.style.font && !label.empty())
      draw_label(graph.base, frame.style, x - measure(frame.style, label) / 2, plot.bottom + 16, label);
  }
  XSetForeground(display, gc, frame.axis);
  paint_rectangle(display, drawable, gc, plot.left, plot.top, std::max(0, plot.width), std::max(0, plot.height));
}

void draw_legend(Graph& graph, const Frame& frame) {
  Display* display = graph.base.display;
  GC gc = graph.base.gc;
  const int left = frame.plot.left;
  for (std::size_t k = 0; k < graph.series_list.size(); ++k) {
    const Series& s = graph.series_list[k];
    const int y = clamp_coord(graph.base.y0 + 22.0 + 16.0 * static_cast<double>(k));
    XSetForeground(display, gc, colour_pixel(graph.base, s.rgb));
    set_line_width(display, gc, 2);
    paint_line(display, graph.base.drawable, gc, left + 8, y - 4, left + 26, y - 4);
    set_line_width(display, gc, 1);
    if (!frame.style.font) continue;
    // the buffer keeps its capacity from frame to frame
    legend_text_into(graph.text_buffer, s);
    draw_label(graph.base, frame.style, left + 32, y, graph.text_buffer);
  }
}

void draw_crosshair(Graph& graph, const Frame& frame) {
  Display* display = graph.base.display;
  const Drawable drawable = graph.base.drawable;
  GC gc = graph.base.gc;
  const PlotArea& plot = frame.plot;
  const int x = graph.hover_x;
  const int y = graph.hover_y;
  set_line_style(display, gc, LineOnOffDash);
  XSetForeground(display, gc, frame.axis);
  paint_line(display, drawable, gc, x, plot.top, x, plot.bottom);
  paint_line(display, drawable, gc, plot.left, y, frame.right, y);
  set_line_style(display, gc, LineSolid);

  // the read-out box right of the pointer, kept inside the plot
  std::string& text = graph.readout_buffer;
  graph.readout_text_into(text, frame.scale.lo, frame.scale.hi);
  // the read-out changes with every motion: measured afresh, it leaves the width cache alone
  const int width = text_width_uncached(frame.style.font, text.data(), static_cast<int>(text.size()));
  const int box_x = clamp_coord(std::min(x + 12.0, static_cast<double>(frame.right) - width - 10));
  const int box_y = graph.base.y0 + 12;
  const unsigned box_width = static_cast<unsigned>(std::clamp(width + 8, 0, 65535));
  XSetForeground(display, gc, frame.background);
  paint_fill(display, drawable, gc, box_x, box_y, box_width, 16);
  XSetForeground(display, gc, frame.axis);
  paint_rectangle(display, drawable, gc, box_x, box_y, box_width, 16);
  draw_label(graph.base, frame.style, box_x + 4, graph.base.y0 + 24, text);
}

}  // namespace

void Graph::draw() {
  if (!base.visible || !base.display) return;
  Display* display = base.display;
  GC gc = base.gc;
  Frame frame;
  frame.style = widget_style(base);
  frame.background = colour_pixel(base, background_rgb);
  frame.grid = colour_pixel(base, grid_rgb);
  frame.axis = colour_pixel(base, axis_rgb);

  // panel; the plain fallback fills with the current foreground
  XSetForeground(display, gc, frame.background);
  fill_panel(display, base.drawable, gc, frame.style, background_rgb, true, 1.0, base.x0, base.y0, base.x1,
             base.y1, true);

  // the margin fits the widest value label; the plot area follows from it
  const auto [lo, hi] = value_range();
  axis_ticks(lo, hi, tick_step(hi - lo), tick_values);
  axis_labels(tick_values, tick_labels);
  left_margin = margin_for_labels(frame.style, tick_labels);
  frame.plot = plot_area();
  frame.right = clamp_coord(static_cast<double>(frame.plot.left) + frame.plot.width);
  frame.scale = ValueScale{lo, hi, frame.plot.top, frame.plot.height};
  std::tie(frame.first, frame.end) = visible_indices();

  clip_to_widget(*this);
  // the grid, axes and frames are thin whatever width the last widget left on the shared GC
  set_line_width(display, gc, 1);
  draw_value_axis(*this, frame);
  clip_to_plot(*this, frame.plot);
  for (std::size_t k = 0; k < series_list.size(); ++k) {
    const Series& s = series_list[k];
    const int mark_y = clamp_coord(frame.plot.bottom - (lost_mark + 1.0) * (static_cast<double>(k) + 1.0));
    if (s.kind == series_line)
      draw_line_series(*this, s, frame.scale, frame.first, frame.end, mark_y);
    else
      draw_candle_series(*this, s, frame.scale, frame.first, frame.end);
  }
  clip_to_widget(*this);
  draw_index_axis(*this, frame);
  draw_legend(*this, frame);
  const PlotArea& plot = frame.plot;
  if (hovering && hover_x >= plot.left && hover_x <= frame.right && hover_y >= plot.top &&
      hover_y <= plot.bottom) {
    // the crosshair moves over a plot that stays the same
    paint_overlay(display, base.drawable, base.x0, base.y0, base.x1 - base.x0 + 1, base.y1 - base.y0 + 1);
    draw_crosshair(*this, frame);
  }
  paint_unclip(display, gc);  // the shared GC, unclipped for whatever draws next

  // the rasterised panel carries its own edge
  if (!take_panel_rasterised()) {
    XSetForeground(display, gc, frame.style.line_pixel);
    paint_rectangle(display, base.drawable, gc, base.x0, base.y0, std::max(0, base.x1 - base.x0),
                    std::max(0, base.y1 - base.y0));
  }
  XFlush(display);
}

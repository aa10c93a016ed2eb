// Rounded boxes, buttons and panels. Each shape is first offered to the anti-aliased
// rasteriser; when it declines, the shape is drawn with rectangles and quarter-circle arcs.
#include "draw/shape.h"

#include <algorithm>

#include "draw/paint.h"
#include "draw/render.h"
#include "draw/rounding.h"
#include "shell/theme.h"

namespace {

// The last fill_rounded, so that the stroke_rounded after it can skip a rasterised outline.
struct LastFill {
  // The corners exactly as the caller passed them, since stroke_rounded recognises its box by
  // comparing all four.
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  // True from a fill the rasteriser accepted until the next stroke_rounded or fill_rounded changes
  // it.
  bool rasterised = false;
};

// Only corners are remembered, not the drawable, so a stroke has to follow its own fill directly.
LastFill last_fill;
bool panel_rasterised = false;

// Arc starts in 1/64 degree: top left, top right, bottom right, bottom left; each a quarter.
constexpr int arc_top_left = 5760;
// X measures arc angles anticlockwise from three o'clock, so this quarter runs from there up to
// twelve o'clock.
constexpr int arc_top_right = 0;
// 270 * 64: from six o'clock anticlockwise to three o'clock.
constexpr int arc_bottom_right = 17280;
constexpr int arc_bottom_left = 11520;
constexpr int quarter_arc = 5760;

// Keeps opposite corners from overlapping: r = 15 in a 30 by 21 box gives min(15, 21 / 2) = 10. A
// negative radius or size gives 0.
int limit_radius(int r, int w, int h) { return std::max(std::min(r, std::min(w, h) / 2), 0); }

// Changes the line width alone, and the new width stays in the shared GC after the stroke.
void set_line_width(Display* display, GC gc, int width) {
  XGCValues values;
  values.line_width = width;
  XChangeGC(display, gc, GCLineWidth, &values);
}

// Reads the style's RGB colours, so callers test has_rgb first. False means that the caller still
// has to draw the shape.
bool render_style_shape(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                        int y1, int radius, double shadow_factor) {
  return render_shape(display, drawable, gc, x0, y0, x1, y1, radius, gradient_top(style.fill_rgb),
                      gradient_bottom(style.fill_rgb), style.line_rgb, shadow_factor);
}

// draw_box and draw_button_box differ only in the radius they offer the rasteriser.
void draw_framed(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                 int y1, int radius) {
  // A box declined here is offered once more by fill_rounded, with corner_radius and half the
  // shadow. If that is accepted, stroke_rounded leaves out a thin outline.
  if (rounded_active() && style.has_rgb &&
      render_style_shape(display, drawable, gc, style, x0, y0, x1, y1, radius, 1.0))
    return;
  fill_rounded(display, drawable, gc, style, x0, y0, x1, y1);
  stroke_rounded(display, drawable, gc, style, x0, y0, x1, y1);
}

}  // namespace

int corner_radius(int w, int h, int font_height) {
  const RoundedLook& look = rounded_look();
  // Either dimension alone selects the large factor: 300 by 40 takes it, 299 by 89 does not.
  const double factor = (h > 89 || w > 299) ? look.large_corner_factor : look.small_corner_factor;
  return limit_radius(round_half_away(rounded_base(font_height) * factor), w, h);
}

int button_radius(int w, int h, int font_height) {
  return limit_radius(round_half_away(rounded_base(font_height) * rounded_look().small_corner_factor), w, h);
}

// All four edges count as inside. The point is compared with the nearest point of the box shrunk
// by the radius on each side, so only points in the corner squares can fail. In a box from (0, 0)
// to (100, 40) with radius 10, (3, 3) is 7 and 7 from (10, 10) and hits, as 98 <= 100; (2, 2)
// misses, as 128 > 100.
bool hit_rounded(int px, int py, int x0, int y0, int x1, int y1, int radius) {
  if (px < x0 || px > x1 || py < y0 || py > y1) return false;
  if (!rounded_active() || radius <= 0) return true;
  const int l = std::min(radius, std::min(x1 - x0, y1 - y0) >> 1);
  const int cx = px < x0 + l ? x0 + l : px < x1 - l ? px : x1 - l;
  const int cy = py < y0 + l ? y0 + l : py < y1 - l ? py : y1 - l;
  const long dx = px - cx;
  const long dy = py - cy;
  return dx * dx + dy * dy <= static_cast<long>(l) * l;
}

// Moves each channel the fraction f of its way to 255: with f = 0.2, 200 becomes 211 and 255 stays
// put.
Rgb gradient_top(const Rgb& c) {
  const double f = rounded_look().lighten_factor;
  return {round_half_away(c.red + (255 - c.red) * f), round_half_away(c.green + (255 - c.green) * f),
          round_half_away(c.blue + (255 - c.blue) * f)};
}

// Scales each channel towards 0: with f = 0.2, 200 becomes 160.
Rgb gradient_bottom(const Rgb& c) {
  const double f = rounded_look().darken_factor;
  return {round_half_away(c.red - c.red * f), round_half_away(c.green - c.green * f), round_half_away(c.blue - c.blue * f)};
}

void fill_rounded(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                  int y1) {
  const int w = x1 - x0;
  const int h = y1 - y0;
  if (rounded_active() && style.has_rgb &&
      render_style_shape(display, drawable, gc, style, x0, y0, x1, y1,
                         corner_radius(w, h, font_height(style)), 0.5)) {
    last_fill = {x0, y0, x1, y1, true};
    return;
  }
  // A declined fill is recorded too; otherwise an earlier accepted one with the same corners would
  // suppress the outline this box needs.
  last_fill = {x0, y0, x1, y1, false};
  const int r = style.radius;
  XSetForeground(display, gc, style.fill_pixel);
  // The strict test keeps w - d and h - d positive. A box exactly 2 * r high, or lower, is filled
  // as a plain rectangle.
  if (r > 0 && 2 * r < std::min(w, h)) {
    const int d = 2 * r;
    // Two overlapping rectangles form a cross that leaves an r by r square open at each corner,
    // and the quarter discs fill those.
    paint_fill(display, drawable, gc, x0 + r, y0, w - d, h);
    paint_fill(display, drawable, gc, x0, y0 + r, w, h - d);
    paint_fill_arc(display, drawable, gc, x0, y0, d, d, arc_top_left, quarter_arc);
    paint_fill_arc(display, drawable, gc, x1 - d, y0, d, d, arc_top_right, quarter_arc);
    paint_fill_arc(display, drawable, gc, x1 - d, y1 - d, d, d, arc_bottom_right, quarter_arc);
    paint_fill_arc(display, drawable, gc, x0, y1 - d, d, d, arc_bottom_left, quarter_arc);
    return;
  }
  paint_fill(display, drawable, gc, x0, y0, w, h);
}

void stroke_rounded(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                    int y1) {
  const bool same = last_fill.x0 == x0 && last_fill.y0 == y0 && last_fill.x1 == x1 && last_fill.y1 == y1;
  const bool after_rasterised = last_fill.rasterised && same;
  // Cleared before the early return, so one fill excuses at most one stroke; a second stroke of
  // the same box is drawn.
  last_fill.rasterised = false;
  // the rasterised box already carries its border band
  if (after_rasterised && style.line_width < 2) return;

  const int r = style.radius;
  XSetForeground(display, gc, style.line_pixel);
  set_line_width(display, gc, style.line_width);
  if (r <= 0) {
    paint_rectangle(display, drawable, gc, x0, y0, x1 - x0, y1 - y0);
    return;
  }
  const int d = 2 * r;
  // The sides stop r short of each corner, where the arcs take over.
  paint_line(display, drawable, gc, x0 + r, y0, x1 - r, y0);
  paint_line(display, drawable, gc, x1, y0 + r, x1, y1 - r);
  paint_line(display, drawable, gc, x0, y0 + r, x0, y1 - r);
  paint_line(display, drawable, gc, x0 + r, y1, x1 - r, y1);
  paint_arc(display, drawable, gc, x0, y0, d, d, arc_top_left, quarter_arc);
  paint_arc(display, drawable, gc, x1 - d, y0, d, d, arc_top_right, quarter_arc);
  paint_arc(display, drawable, gc, x1 - d, y1 - d, d, d, arc_bottom_right, quarter_arc);
  paint_arc(display, drawable, gc, x0, y1 - d, d, d, arc_bottom_left, quarter_arc);
}

void draw_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
  draw_framed(display, drawable, gc, style, x0, y0, x1, y1,
              corner_radius(x1 - x0, y1 - y0, font_height(style)));
}

// The button keeps the small-factor radius at sizes where draw_box changes to the large one. The
// radius matters only to the rasteriser's first offer, as the fallback in draw_framed does not
// receive it.
void draw_button_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                     int y1) {
  draw_framed(display, drawable, gc, style, x0, y0, x1, y1,
              button_radius(x1 - x0, y1 - y0, font_height(style)));
}

void fill_panel(Display* display, Drawable drawable, GC gc, const Style& style, const Rgb& colour, bool themed,
                double shadow_factor, int x0, int y0, int x1, int y1, bool rounded) {
  // Reset first, so that every path ending in a plain fill reports false.
  panel_rasterised = false;
  const int w = x1 - x0;
  const int h = y1 - y0;
  Rgb base = colour;
  if (rounded) {
    if (!rounded_look().enabled) {
      paint_fill(display, drawable, gc, x0, y0, w, h);
      return;
    }
    // a plain white panel takes the style's fill in the rounded look
    if (rounded_active() && themed && style.has_rgb && colour == Rgb{255, 255, 255}) base = style.fill_rgb;
  }
  // `rounded` is not tested here: a themed panel without it is offered to the rasteriser too, and
  // misses only the white substitution above.
  if (rounded_active() && themed) {
    // Without style colours the border is the base darkened by 22%: a channel of 200 gives 156.
    const Rgb border = style.has_rgb ? style.line_rgb
                                     : Rgb{round_half_away(base.red - base.red * 0.22),
                                           round_half_away(base.green - base.green * 0.22),
                                           round_half_away(base.blue - base.blue * 0.22)};
    if (render_shape(display, drawable, gc, x0, y0, x1, y1, corner_radius(w, h, font_height(style)),
                     gradient_top(base), gradient_bottom(base), border, shadow_factor)) {
      panel_rasterised = true;
      return;
    }
  }
  // Uses the foreground the caller set, so neither `colour` nor the substituted base affects this
  // fill.
  paint_fill(display, drawable, gc, x0, y0, w, h);
}

bool take_panel_rasterised() {
  const bool was = panel_rasterised;
  panel_rasterised = false;
  return was;
}

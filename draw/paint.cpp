// Noted core-protocol drawing. A mark's signature holds the request, its coordinates and the GC
// state that decides its pixels, as Xlib keeps it on the client (XGetGCValues sends nothing).
#include "draw/paint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "draw/frame_list.h"
#include "draw/tracked_window.h"

namespace {

// Sends each drawing request to the X server first, then tells the tracked window, if the drawable
// is one, what changed. Where the resulting pixels are known, as with a solid copy fill, a clear
// or a thin mitred outline, the area is noted with its colour. Otherwise a mark is noted: bounds
// that enclose the drawing, and a hash of the request, the GC state and the clip. The clip
// rectangle is shared state, set by paint_clip and read by the later calls, so clipping has to go
// through paint_clip and paint_unclip.
enum class Op : std::uint64_t { line = 1, lines, rectangle, arc, fill_arc, text, fill };

// The clip rectangle set through paint_clip, for the one GC it was set on.
struct Clip {
  // Null while no clip is recorded, so no real GC matches it and bounds pass through whole.
  GC gc = nullptr;
  PixelRect rect;
};

// One slot for the whole program: clipping a second GC replaces the first one's record, so unclip
// one GC before clipping another.
Clip clip;

PixelRect clipped(GC gc, const PixelRect& r) { return gc == clip.gc ? intersect(r, clip.rect) : r; }

struct Signature {
  std::uint64_t h = hash_start;
  void add(std::uint64_t v) { h = hash_mix(h, v); }
  void add_bytes(const char* p, int n) {
    for (int i = 0; i < n; ++i) add(static_cast<unsigned char>(p[i]));
  }
};

// Must list every field that start() hashes, since one left out would stay zero in gc_state. The
// clip cannot be asked for through XGetGCValues, hence the separate record in `clip`.
constexpr unsigned long gc_state_mask = GCFunction | GCPlaneMask | GCForeground | GCBackground | GCLineWidth |
                                        GCLineStyle | GCCapStyle | GCJoinStyle | GCFillStyle | GCFont |
                                        GCDashOffset | GCArcMode;

XGCValues gc_state(Display* display, GC gc) {
  XGCValues v{};
  XGetGCValues(display, gc, gc_state_mask, &v);
  return v;
}

Signature start(Op op, GC gc, const XGCValues& v) {
  Signature s;
  s.add(static_cast<std::uint64_t>(op));
  // The same request under another clip leaves other pixels, so the clip's corners go into the
  // hash for the GC that carries it.
  if (gc == clip.gc)
    for (int c : {clip.rect.x0, clip.rect.y0, clip.rect.x1, clip.rect.y1}) s.add(static_cast<std::uint64_t>(c));
  s.add(static_cast<std::uint64_t>(v.function));
  s.add(v.plane_mask);
  s.add(v.foreground);
  s.add(v.background);
  s.add(static_cast<std::uint64_t>(v.line_width));
  s.add(static_cast<std::uint64_t>(v.line_style));
  s.add(static_cast<std::uint64_t>(v.cap_style));
  s.add(static_cast<std::uint64_t>(v.join_style));
  s.add(static_cast<std::uint64_t>(v.fill_style));
  s.add(v.font);
  s.add(static_cast<std::uint64_t>(v.dash_offset));
  s.add(static_cast<std::uint64_t>(v.arc_mode));
  return s;
}

void add_ints(Signature& s, std::initializer_list<int> values) {
  // Sign-extended to 64 bits, so coordinates left of or above the origin are hashed as well: -1
  // becomes all ones.
  for (int v : values) s.add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

// Whether what the GC draws takes exactly its foreground.
bool draws_foreground(const XGCValues& v) {
  // Any other function, fill style or plane mask mixes in pixels or patterns not known here. Only
  // the low 32 bits of the mask are compared, as unsigned long may be wider.
  return v.function == GXcopy && v.fill_style == FillSolid && (v.plane_mask & 0xffffffffu) == 0xffffffffu;
}

// Bounds of a line drawing around [x0, x1] x [y0, y1], with room for the line's width and caps.
PixelRect stroke_bounds(int x0, int y0, int x1, int y1, const XGCValues& v) {
  // Half the width plus two spare pixels. A line from (10, 20) to (30, 20) of width 5 has pad 4
  // and gives [6, 35) x [16, 25); the extra 1 at the far side is there because the bounds are
  // half-open.
  const int pad = v.line_width / 2 + 2;
  return {std::min(x0, x1) - pad, std::min(y0, y1) - pad, std::max(x0, x1) + pad + 1,
          std::max(y0, y1) + pad + 1};
}

// Draws `p`, and tells the tracked window that it was drawn into; null for other drawables.
// Before the request is sent (recorded for the frame), the serial it notes is only lower.
TrackedWindow* draw(Display* display, Drawable drawable, GC gc, const Primitive& p) {
  draw_primitive(display, drawable, gc, p);
  TrackedWindow* t = tracked_window(display, drawable);
  if (t) note_drawn(*t);
  return t;
}

// Bounds of a stroke for the frame's damage: a mitred join reaches past its point by at most
// about five widths (the protocol bevels angles under 11 degrees).
PixelRect stroke_reach(int x0, int y0, int x1, int y1, const XGCValues& v, bool joins) {
  const int pad = (joins && v.join_style == JoinMiter ? 6 * v.line_width : v.line_width) + 2;
  return {std::min(x0, x1) - pad, std::min(y0, y1) - pad, std::max(x0, x1) + pad + 1, std::max(y0, y1) + pad + 1};
}

// The request's record for the frame, with the GC state and clip it draws with.
Primitive primitive(PrimitiveKind kind, GC gc, const XGCValues& v, const PixelRect& bounds, const Signature& s,
                    std::initializer_list<int> numbers) {
  Primitive p;
  p.kind = kind;
  p.gc = v;
  p.clipped = gc == clip.gc;
  p.clip = clip.rect;
  p.bounds = clipped(gc, bounds);
  p.reach = bounds;
  p.signature = s.h;
  int i = 0;
  for (int n : numbers) p.n[i++] = n;
  return p;
}

// A line drawing drawn, with what the window copy notes of it.
struct Stroke {
  TrackedWindow* window;  // null for other drawables
  std::uint64_t signature;
};

// Draws a line drawing `op` with its numbers around [x0, x1] x [y0, y1], drawn with `v`.
Stroke send_stroke(Display* display, Drawable drawable, GC gc, const XGCValues& v, Op op, PrimitiveKind kind,
                   std::initializer_list<int> numbers, int x0, int y0, int x1, int y1) {
  Signature s = start(op, gc, v);
  add_ints(s, numbers);
  const Primitive p = primitive(kind, gc, v, stroke_reach(x0, y0, x1, y1, v, kind == PrimitiveKind::rectangle), s, numbers);
  return {draw(display, drawable, gc, p), s.h};
}

// The same, marked in the window copy over its bounds.
void stroke(Display* display, Drawable drawable, GC gc, Op op, PrimitiveKind kind, std::initializer_list<int> numbers,
            int x0, int y0, int x1, int y1) {
  const XGCValues v = gc_state(display, gc);
  const Stroke drawn = send_stroke(display, drawable, gc, v, op, kind, numbers, x0, y0, x1, y1);
  if (drawn.window) note_mark(drawn.window->copy, clipped(gc, stroke_bounds(x0, y0, x1, y1, v)), drawn.signature);
}

}  // namespace

void set_line_width(Display* display, GC gc, int width) {
  XGCValues values;
  values.line_width = width;
  // The mask names the one field to read, so the rest of `values` may stay uninitialised.
  XChangeGC(display, gc, GCLineWidth, &values);
}

void set_line_style(Display* display, GC gc, int line_style) {
  XGCValues values;
  values.line_style = line_style;
  XChangeGC(display, gc, GCLineStyle, &values);
}

void set_text_gc(Display* display, GC gc, const XFontStruct* font, unsigned long pixel) {
  XSetFont(display, gc, font->fid);
  XSetForeground(display, gc, pixel);
}

void paint_clip(Display* display, GC gc, int x, int y, int w, int h) {
  const PixelRect r{x, y, x + std::clamp(w, 0, 65535), y + std::clamp(h, 0, 65535)};
  clip = {gc, r};
  clip_gc(display, gc, true, r);
}

void paint_unclip(Display* display, GC gc) {
  if (gc == clip.gc) clip = Clip{};
  clip_gc(display, gc, false, {});
}

void paint_overlay(Display* display, Drawable drawable, int x, int y, int w, int h) {
  mark_overlay(display, drawable, {x, y, x + w, y + h});
}

void paint_clear(Display* display, Window window, int x, int y, int w, int h) {
  const TrackedWindow* t = tracked_window(display, window);
  Primitive p;
  p.kind = PrimitiveKind::clear;
  p.n[0] = x;
  p.n[1] = y;
  p.n[2] = w;
  p.n[3] = h;
  if (t && w >= 0 && h >= 0) {
    // a zero width or height clears to the window's edge
    const int x1 = w == 0 ? t->width : x + w;
    const int y1 = h == 0 ? t->height : y + h;
    p.bounds = {x, y, x1, y1};
    p.opaque = p.bounds;
    Signature s;
    add_ints(s, {0, x, y, x1, y1});
    p.signature = s.h;
  }
  if (TrackedWindow* drawn = draw(display, window, nullptr, p); drawn && !p.bounds.empty())
    note_fill(drawn->copy, p.bounds, drawn->background);
}

void paint_fill(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h) {
  const XGCValues v = gc_state(display, gc);
  Signature s = start(Op::fill, gc, v);
  add_ints(s, {x, y, w, h});
  Primitive p = primitive(PrimitiveKind::fill, gc, v, {x, y, x + std::max(w, 0), y + std::max(h, 0)}, s, {x, y, w, h});
  if (draws_foreground(v)) p.opaque = p.bounds;
  TrackedWindow* t = draw(display, drawable, gc, p);
  if (!t || w <= 0 || h <= 0) return;
  if (draws_foreground(v))
    note_fill(t->copy, p.bounds, to_rgb24(t->format, v.foreground));
  else
    note_mark(t->copy, p.bounds, s.h);
}

void paint_fill_arc(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h, int angle1,
                    int angle2) {
  const XGCValues v = gc_state(display, gc);
  Signature s = start(Op::fill_arc, gc, v);
  add_ints(s, {x, y, w, h, angle1, angle2});
  const Primitive p =
      primitive(PrimitiveKind::fill_arc, gc, v, {x - 1, y - 1, x + w + 2, y + h + 2}, s, {x, y, w, h, angle1, angle2});
  if (TrackedWindow* t = draw(display, drawable, gc, p)) note_mark(t->copy, p.bounds, s.h);
}

void paint_line(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1) {
  stroke(display, drawable, gc, Op::line, PrimitiveKind::line, {x0, y0, x1, y1}, x0, y0, x1, y1);
}

void paint_lines(Display* display, Drawable drawable, GC gc, XPoint* points, int count) {
  const XGCValues v = gc_state(display, gc);
  Signature s = start(Op::lines, gc, v);
  int x0 = count > 0 ? points[0].x : 0, y0 = count > 0 ? points[0].y : 0, x1 = x0, y1 = y0;
  for (int i = 0; i < count; ++i) {
    add_ints(s, {points[i].x, points[i].y});
    x0 = std::min(x0, static_cast<int>(points[i].x));
    y0 = std::min(y0, static_cast<int>(points[i].y));
    x1 = std::max(x1, static_cast<int>(points[i].x));
    y1 = std::max(y1, static_cast<int>(points[i].y));
  }
  Primitive p = primitive(PrimitiveKind::lines, gc, v, stroke_reach(x0, y0, x1, y1, v, true), s, {});
  p.points = points;
  p.count = count;
  TrackedWindow* t = draw(display, drawable, gc, p);
  if (t && count > 0) note_mark(t->copy, clipped(gc, stroke_bounds(x0, y0, x1, y1, v)), s.h);
}

void paint_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h) {
  const XGCValues v = gc_state(display, gc);
  // a solid outline at most one pixel wide with mitred corners is exactly the border of
  // [x, x + w] x [y, y + h] (the protocol's wide-line rule; zero width gives the same)
  if (draws_foreground(v) && v.line_width <= 1 && v.line_style == LineSolid && v.join_style == JoinMiter &&
      w > 0 && h > 0) {
    if (TrackedWindow* t = send_stroke(display, drawable, gc, v, Op::rectangle, PrimitiveKind::rectangle, {x, y, w, h},
                                       x, y, x + w, y + h).window) {
      const std::uint32_t rgb = to_rgb24(t->format, v.foreground);
      for (const PixelRect& edge : {PixelRect{x, y, x + w + 1, y + 1}, PixelRect{x, y + h, x + w + 1, y + h + 1},
                                    PixelRect{x, y + 1, x + 1, y + h}, PixelRect{x + w, y + 1, x + w + 1, y + h}})
        note_fill(t->copy, clipped(gc, edge), rgb);
    }
    return;
  }
  stroke(display, drawable, gc, Op::rectangle, PrimitiveKind::rectangle, {x, y, w, h}, x, y, x + w, y + h);
}

void paint_arc(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h, int angle1, int angle2) {
  stroke(display, drawable, gc, Op::arc, PrimitiveKind::arc, {x, y, w, h, angle1, angle2}, x, y, x + w, y + h);
}

void paint_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font, unsigned long pixel, int x,
                int y, const char* text, int length) {
  // Has to come first: paint_string hashes the font and foreground it finds in the GC. Both stay
  // set afterwards.
  set_text_gc(display, gc, font, pixel);
  paint_string(display, drawable, gc, font, x, y, text, length);
}

void paint_string(Display* display, Drawable drawable, GC gc, const XFontStruct* font, int x, int y,
                  const char* text, int length) {
  const XGCValues v = gc_state(display, gc);
  Signature s = start(Op::text, gc, v);
  add_ints(s, {x, y, length});
  s.add(font->fid);
  if (length > 0) s.add_bytes(text, length);
  // every glyph fits the font's widest advance and its bearings
  const int advance = std::max<int>(font->max_bounds.width, font->max_bounds.rbearing);
  const PixelRect bounds{x + std::min<int>(0, font->min_bounds.lbearing) - 1, y - font->max_bounds.ascent - 1,
                         x + std::max(length, 0) * std::max(advance, 1) + std::max<int>(0, font->max_bounds.rbearing) + 1,
                         y + font->max_bounds.descent + 1};
  Primitive p = primitive(PrimitiveKind::text, gc, v, bounds, s, {x, y});
  p.text = text;
  p.count = length;
  TrackedWindow* t = draw(display, drawable, gc, p);
  if (t && length > 0) note_mark(t->copy, p.bounds, s.h);
}

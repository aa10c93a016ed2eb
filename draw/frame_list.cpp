// The frame's list of operations, the comparison with the last frame and the clipped replay.
// Why clipping to the damage is exact: every request acts on each pixel alone, given what the
// pixel showed before it (a composite blends on the client over what the window copy says was
// there, and its signature is that of its shape and place). A pixel outside the damage is
// touched only by operations the last frame drew the same, in the same order, over what the
// same frame left there; a frame redrawn over itself leaves it unchanged, so it shows what
// the whole frame would draw.
#include "draw/frame_list.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "draw/damage.h"
#include "draw/pixel_io.h"
#include "draw/render_testing.h"
#include "draw/tracked_window.h"
#include "draw/upload_plan.h"
#include "shell/display_close.h"

namespace {

// One request of a composited shape, in window coordinates.
struct Part {
  enum Kind : std::uint8_t { fill, image, copy, capture };
  Kind kind = fill;
  PixelRect rect;
  unsigned long pixel = 0;   // fill
  std::size_t offset = 0;    // image: its pixels in the list's pool, row by row
  Pixmap pixmap = 0;         // copy: from (rect.x0 - sx, rect.y0 - sy) of the pixmap
  int sx = 0, sy = 0;
  StoredShape* stored = nullptr;  // capture
  int depth = 0;
};

struct Op {
  bool shape = false;
  bool overlay = false;      // mark_overlay: its area in p.clip
  Primitive p;               // its points and text in the list's pools
  std::size_t data = 0;
  std::size_t first_part = 0, part_count = 0;
};

struct List {
  std::vector<Op> ops;
  std::vector<Part> parts;
  std::vector<XPoint> points;
  std::vector<char> text;
  std::vector<std::uint32_t> pixels;
  void clear() {
    ops.clear();
    parts.clear();
    points.clear();
    text.clear();
    pixels.clear();
  }
};

// The GC's clip on the server while a frame is replayed: none, the damage, or the damage
// inside an operation's own clip.
struct ServerClip {
  bool known = false;
  bool none = false;
  bool own = false;
  PixelRect rect;
};

struct Frames {
  Display* display = nullptr;
  Window window = 0;
  bool diff = true;
  bool recording = false;
  bool passing = false;  // sent as drawn, since send_recorded_now
  List lists[2];
  int current = 0;       // the list being recorded; the other is the last frame's
  bool last_valid = false;
  bool whole = true;     // nothing is known of what the window shows
  Damage lost;           // what it lost since the last frame
  Damage promoted;       // drawn whole this frame, for a capture
  int open_shape = -1;
  std::uint64_t last_underlay = 0;  // the hash of what lay below the last frame's overlay
  // the clip that the drawing set on the GC
  GC gc = nullptr;
  bool clipped = false;
  PixelRect clip;
  FrameCounts counts;
  std::vector<std::uint32_t> block;  // a part's pixels cut to the damage
  UploadPlan plan;
};

Frames frames;

void forget_closed(Display* display) {
  if (display != frames.display) return;
  frames.recording = false;
  frames.display = nullptr;
  frames.window = 0;
  frames.last_valid = false;
  frames.whole = true;
  frames.lost = Damage{};
}

List& current() { return frames.lists[frames.current]; }
const List& last() { return frames.lists[1 - frames.current]; }

bool recording_into(Display* display, Drawable drawable) {
  return frames.recording && display == frames.display && drawable == frames.window;
}

// Drawing into the tracked window outside a frame: the list no longer says what it shows there.
void drawn_outside(Display* display, Drawable drawable, const PixelRect& bounds) {
  if (display == frames.display && drawable == frames.window) add_damage(frames.lost, bounds);
}

void set_clip_now(Display* display, GC gc, bool clipped, const PixelRect& r) {
  if (!clipped) {
    XSetClipMask(display, gc, None);
    return;
  }
  XRectangle rect{static_cast<short>(r.x0), static_cast<short>(r.y0), static_cast<unsigned short>(r.width()),
                  static_cast<unsigned short>(r.height())};
  XSetClipRectangles(display, gc, 0, 0, &rect, 1, Unsorted);
}

// Sending one request

constexpr unsigned long primitive_gc_mask = GCFunction | GCPlaneMask | GCForeground | GCBackground |
                                            GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle |
                                            GCFillStyle | GCDashOffset | GCArcMode;

void issue(Display* display, Drawable drawable, GC gc, const Primitive& p, const XPoint* points, const char* text) {
  const int* n = p.n;
  switch (p.kind) {
    case PrimitiveKind::clear:
      XClearArea(display, drawable, n[0], n[1], static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3]), False);
      break;
    case PrimitiveKind::fill:
      XFillRectangle(display, drawable, gc, n[0], n[1], static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3]));
      break;
    case PrimitiveKind::fill_arc:
      XFillArc(display, drawable, gc, n[0], n[1], static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3]), n[4],
               n[5]);
      break;
    case PrimitiveKind::line:
      XDrawLine(display, drawable, gc, n[0], n[1], n[2], n[3]);
      break;
    case PrimitiveKind::lines:
      XDrawLines(display, drawable, gc, const_cast<XPoint*>(points), p.count, CoordModeOrigin);
      break;
    case PrimitiveKind::rectangle:
      XDrawRectangle(display, drawable, gc, n[0], n[1], static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3]));
      break;
    case PrimitiveKind::arc:
      XDrawArc(display, drawable, gc, n[0], n[1], static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3]), n[4],
               n[5]);
      break;
    case PrimitiveKind::text:
      XDrawString(display, drawable, gc, n[0], n[1], text, p.count);
      break;
  }
}

void send_part(Display* display, Drawable drawable, GC gc, const List& list, const Part& part) {
  switch (part.kind) {
    case Part::fill:
      XSetForeground(display, gc, part.pixel);
      XFillRectangle(display, drawable, gc, part.rect.x0, part.rect.y0, static_cast<unsigned>(part.rect.width()),
                     static_cast<unsigned>(part.rect.height()));
      break;
    case Part::image:
      put_rect(display, drawable, gc, list.pixels.data() + part.offset, part.rect);
      break;
    case Part::copy:
      XSetGraphicsExposures(display, gc, False);
      XCopyArea(display, part.pixmap, drawable, gc, part.rect.x0 - part.sx, part.rect.y0 - part.sy,
                static_cast<unsigned>(part.rect.width()), static_cast<unsigned>(part.rect.height()), part.rect.x0,
                part.rect.y0);
      break;
    case Part::capture:
      capture_stored(display, gc, *part.stored, part.depth);
      break;
  }
}

// Replaying a frame clipped to its damage

struct Replay {
  Display* display;
  Drawable drawable;
  GC gc;
  const List& list;
  const Damage& damage;
  ServerClip clip;
};

void server_clip(Replay& r, bool none, bool own, const PixelRect& rect) {
  ServerClip& c = r.clip;
  if (c.known && c.none == none && (none || (c.own == own && (!own || c.rect == rect)))) return;
  c = {true, none, own, rect};
  if (none) {
    XSetClipMask(r.display, r.gc, None);
    return;
  }
  XRectangle rects[damage_limit];
  int n = 0;
  for (int i = 0; i < r.damage.count; ++i) {
    const PixelRect d = own ? intersect(r.damage.rects[i], rect) : r.damage.rects[i];
    if (d.empty()) continue;
    rects[n++] = {static_cast<short>(d.x0), static_cast<short>(d.y0), static_cast<unsigned short>(d.width()),
                  static_cast<unsigned short>(d.height())};
  }
  XSetClipRectangles(r.display, r.gc, 0, 0, rects, n, Unsorted);
}

// The runs of a solid wide polyline near the damage, each with one segment more at both ends:
// a segment far from the damage draws nothing in it, and neither does the cap that replaces
// its join (a mitre reaches at most about five widths past its point).
void replay_lines(Replay& r, const Primitive& p, const XPoint* points, const Damage& near) {
  const int pad = (p.gc.join_style == JoinMiter ? 6 * p.gc.line_width : p.gc.line_width) + 2;
  const int segments = p.count - 1;
  int run_first = -1, run_last = -1;
  auto flush = [&] {
    if (run_first < 0) return;
    XDrawLines(r.display, r.drawable, r.gc, const_cast<XPoint*>(points + run_first), run_last - run_first + 2,
               CoordModeOrigin);
    run_first = -1;
  };
  for (int k = 0; k < segments; ++k) {
    const XPoint& a = points[k];
    const XPoint& b = points[k + 1];
    const PixelRect seg{std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::max(a.x, b.x) + pad + 1,
                        std::max(a.y, b.y) + pad + 1};
    if (!touches(near, seg)) continue;
    const int first = std::max(k - 1, 0);
    const int last = std::min(k + 1, segments - 1);
    // a gap of a few segments costs fewer bytes drawn than another request
    if (run_first >= 0 && first > run_last + 3) flush();
    if (run_first < 0) run_first = first;
    run_last = last;
  }
  flush();
}

bool closed(const XPoint* points, int count) {
  return points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
}

// An outline draws only near its edges: whether the damage meets one of them.
bool outline_touches(const Damage& damage, const Primitive& p) {
  if (p.kind != PrimitiveKind::rectangle || p.gc.line_width > 1) return true;
  const int pad = 2;
  const int x0 = p.n[0], y0 = p.n[1], x1 = p.n[0] + p.n[2], y1 = p.n[1] + p.n[3];
  const PixelRect edges[4] = {{x0 - pad, y0 - pad, x1 + pad + 1, y0 + pad + 1},
                              {x0 - pad, y1 - pad, x1 + pad + 1, y1 + pad + 1},
                              {x0 - pad, y0 - pad, x0 + pad + 1, y1 + pad + 1},
                              {x1 - pad, y0 - pad, x1 + pad + 1, y1 + pad + 1}};
  for (const PixelRect& e : edges)
    if (touches(damage, intersect(e, p.bounds))) return true;
  return false;
}

void replay_primitive(Replay& r, const Op& op) {
  const Primitive& p = op.p;
  const XPoint* points = r.list.points.data() + op.data;
  const char* text = r.list.text.data() + op.data;
  if (p.kind == PrimitiveKind::clear) {
    // a clear is not clipped by the GC
    for (int i = 0; i < r.damage.count; ++i) {
      const PixelRect c = intersect(p.bounds, r.damage.rects[i]);
      if (!c.empty())
        XClearArea(r.display, r.drawable, c.x0, c.y0, static_cast<unsigned>(c.width()),
                   static_cast<unsigned>(c.height()), False);
    }
    return;
  }
  XGCValues v = p.gc;
  XChangeGC(r.display, r.gc, primitive_gc_mask | (p.kind == PrimitiveKind::text ? GCFont : 0), &v);
  // all it can draw lies inside the damage and its own clip: no clip is needed
  if (holds(r.damage, p.reach) && (!p.clipped || intersect(p.reach, p.clip) == p.reach)) {
    server_clip(r, true, false, {});
    issue(r.display, r.drawable, r.gc, p, points, text);
    return;
  }
  server_clip(r, false, p.clipped, p.clip);
  if (p.kind == PrimitiveKind::lines && p.count > 2 && p.gc.line_width > 0 && p.gc.line_style == LineSolid &&
      !closed(points, p.count)) {
    replay_lines(r, p, points, p.clipped ? damage_within(r.damage, p.clip) : r.damage);
    return;
  }
  issue(r.display, r.drawable, r.gc, p, points, text);
}

// A part of a shape, cut to the damage; the pieces may overlap, and each draws the same pixels.
void replay_part(Replay& r, const Part& part) {
  if (part.kind == Part::capture) {
    // only a placement drawn whole this frame shows what its pixmap is to hold
    if (!holds(r.damage, part.stored->rect)) return;
    server_clip(r, true, false, {});
    send_part(r.display, r.drawable, r.gc, r.list, part);
    return;
  }
  if (r.clip.known && !r.clip.none && r.clip.own) server_clip(r, true, false, {});
  if (!r.clip.known) server_clip(r, true, false, {});
  for (int i = 0; i < r.damage.count; ++i) {
    const PixelRect c = intersect(part.rect, r.damage.rects[i]);
    if (c.empty()) continue;
    Part piece = part;
    piece.rect = c;
    if (part.kind == Part::image && !(c == part.rect)) {
      // the piece's rows, out of the part's
      std::uint32_t* out = space_in(frames.block, area_of(c));
      const std::uint32_t* from = r.list.pixels.data() + part.offset;
      for (int y = c.y0; y < c.y1; ++y)
        std::copy_n(from + static_cast<std::size_t>(y - part.rect.y0) * part.rect.width() + (c.x0 - part.rect.x0),
                    c.width(), out + static_cast<std::size_t>(y - c.y0) * c.width());
      put_rect(r.display, r.drawable, r.gc, out, c);
      continue;
    }
    send_part(r.display, r.drawable, r.gc, r.list, piece);
    // a whole part is drawn once
    if (c == part.rect) break;
  }
}

void replay(Replay& r, std::size_t first = 0, std::size_t end = SIZE_MAX) {
  end = std::min(end, r.list.ops.size());
  for (std::size_t i = first; i < end; ++i) {
    const Op& op = r.list.ops[i];
    if (!touches(r.damage, op.p.bounds) || !outline_touches(r.damage, op.p)) continue;
    ++frames.counts.sent;
    if (!op.shape) {
      replay_primitive(r, op);
      continue;
    }
    for (std::size_t i = 0; i < op.part_count; ++i) replay_part(r, r.list.parts[op.first_part + i]);
  }
}

// What lies below an overlay

// The key of a placement that holds no shape but what the window showed in its rectangle.
const ShapeKey underlay_key{};

struct Underlay {
  std::size_t mark = 0;   // the overlay's operation
  PixelRect rect;         // covered whole by one operation before it
  std::uint64_t hash = 0; // what was drawn there from that operation on
};

// The list's first overlay and what lies below it; false when there is none, or nothing before
// it covers a good part of its area whole (what lay there before the frame would then show).
bool find_underlay(const List& list, const PixelRect& window, Underlay& u) {
  std::size_t mark = list.ops.size();
  for (std::size_t i = 0; i < list.ops.size() && mark == list.ops.size(); ++i)
    if (list.ops[i].overlay) mark = i;
  if (mark == list.ops.size()) return false;
  const PixelRect area = intersect(list.ops[mark].p.clip, window);
  std::size_t cover = mark;
  std::size_t best = 0;
  for (std::size_t i = 0; i < mark; ++i) {
    const PixelRect in = intersect(list.ops[i].p.opaque, area);
    if (!in.empty() && area_of(in) >= best) {
      best = area_of(in);
      cover = i;
    }
  }
  // too small to be worth a pixmap
  if (cover == mark || best < 64 * 64) return false;
  u.mark = mark;
  u.rect = intersect(list.ops[cover].p.opaque, area);
  u.hash = hash_mix(hash_mix(hash_mix(hash_mix(hash_start, u.rect.x0), u.rect.y0), u.rect.x1), u.rect.y1);
  for (std::size_t i = cover; i < mark; ++i) {
    const Op& op = list.ops[i];
    if (intersect(op.p.bounds, u.rect).empty()) continue;
    u.hash = hash_mix(hash_mix(u.hash, op.p.signature), static_cast<std::uint64_t>(op.p.bounds.x0) << 32 | static_cast<std::uint32_t>(op.p.bounds.y0));
    u.hash = hash_mix(u.hash, static_cast<std::uint64_t>(op.p.bounds.x1) << 32 | static_cast<std::uint32_t>(op.p.bounds.y1));
  }
  return true;
}

StoredShape* find_underlay_record(Display* display, Window window, const Underlay& u) {
  return find_stored_shape(display, window, underlay_key, static_cast<int>(u.hash & 0x7fffffff),
                           static_cast<int>(u.hash >> 33), u.rect);
}

// The frame with what lies below the overlay copied from the server's pixmap inside its
// rectangle: the operations before the overlay are sent outside it only.
bool replay_over_underlay(Replay& r, const Underlay& u, const StoredShape& s) {
  static Damage outside;
  if (!damage_outside(r.damage, u.rect, outside)) return false;
  Replay before{r.display, r.drawable, r.gc, r.list, outside, {}};
  replay(before, 0, u.mark);
  XSetClipMask(r.display, r.gc, None);
  XSetGraphicsExposures(r.display, r.gc, False);
  for (int i = 0; i < r.damage.count; ++i) {
    const PixelRect c = intersect(r.damage.rects[i], u.rect);
    if (c.empty()) continue;
    XCopyArea(r.display, s.pixmap, r.drawable, r.gc, c.x0 - s.rect.x0, c.y0 - s.rect.y0,
              static_cast<unsigned>(c.width()), static_cast<unsigned>(c.height()), c.x0, c.y0);
  }
  r.clip = ServerClip{true, true, false, {}};
  replay(r, u.mark + 1);
  return true;
}

// Sends the frame, keeping what lies below its overlay in the server, or mending the damage
// inside it from there.
void replay_frame(Replay& r, const TrackedWindow& t, Damage& damage) {
  const PixelRect window{0, 0, t.width, t.height};
  Underlay u;
  if (!find_underlay(r.list, window, u)) {
    replay(r);
    return;
  }
  const bool again = u.hash == frames.last_underlay;
  frames.last_underlay = u.hash;
  StoredShape* s = find_underlay_record(r.display, r.drawable, u);
  if (s && s->state == StoredState::ready && touches(damage, u.rect)) {
    stored_drawn(*s);
    if (replay_over_underlay(r, u, *s)) {
      frames.counts.underlay_copied = true;
      return;
    }
    replay(r);
    return;
  }
  // drawn the same way twice running: drawn whole this time, and kept
  const bool keep = again && t.map == MapState::viewable && (!s || (s->state == StoredState::empty && !s->refused));
  if (!keep) {
    replay(r);
    return;
  }
  if (!s) {
    s = stored_shape_record(r.display, r.drawable, underlay_key, static_cast<int>(u.hash & 0x7fffffff),
                            static_cast<int>(u.hash >> 33), u.rect, u.rect, &u.rect, 1);
    if (!s) {
      replay(r);
      return;
    }
  }
  add_damage(damage, u.rect);
  replay(r, 0, u.mark);
  XSetClipMask(r.display, r.gc, None);
  r.clip = ServerClip{true, true, false, {}};
  capture_stored(r.display, r.gc, *s, t.depth);
  frames.counts.underlay_captured = true;
  replay(r, u.mark + 1);
}

// Comparing two frames

bool same(const Op& a, const Op& b) { return a.p.signature == b.p.signature && a.p.bounds == b.p.bounds; }

// The bounds of every operation of either list that the other does not draw in the same order.
// Where they part, the nearer of the next operation found again in the other list is taken.
void compare(const List& a, const List& b, Damage& damage) {
  constexpr std::size_t look_ahead = 32;
  const std::size_t na = a.ops.size(), nb = b.ops.size();
  std::size_t i = 0, j = 0;
  while (i < na && j < nb) {
    if (same(a.ops[i], b.ops[j])) {
      ++i;
      ++j;
      continue;
    }
    std::size_t ka = 0, kb = 0;
    for (std::size_t k = 1; k <= look_ahead && i + k < na && !ka; ++k)
      if (same(a.ops[i + k], b.ops[j])) ka = k;
    for (std::size_t k = 1; k <= look_ahead && j + k < nb && !kb; ++k)
      if (same(a.ops[i], b.ops[j + k])) kb = k;
    if (ka && (!kb || ka <= kb)) {
      for (std::size_t k = 0; k < ka; ++k) add_damage(damage, a.ops[i + k].p.bounds);
      i += ka;
    } else if (kb) {
      for (std::size_t k = 0; k < kb; ++k) add_damage(damage, b.ops[j + k].p.bounds);
      j += kb;
    } else {
      add_damage(damage, a.ops[i++].p.bounds);
      add_damage(damage, b.ops[j++].p.bounds);
    }
  }
  for (; i < na; ++i) add_damage(damage, a.ops[i].p.bounds);
  for (; j < nb; ++j) add_damage(damage, b.ops[j].p.bounds);
}

Op& record(const Primitive& p) {
  List& list = current();
  list.ops.emplace_back();
  Op& op = list.ops.back();
  op.p = p;
  if (p.kind == PrimitiveKind::lines) {
    op.data = list.points.size();
    list.points.insert(list.points.end(), p.points, p.points + p.count);
  } else if (p.kind == PrimitiveKind::text) {
    op.data = list.text.size();
    list.text.insert(list.text.end(), p.text, p.text + p.count);
  }
  op.p.points = nullptr;
  op.p.text = nullptr;
  return op;
}

void add_part(const Part& part) {
  List& list = current();
  list.parts.push_back(part);
  if (frames.open_shape >= 0) ++list.ops[static_cast<std::size_t>(frames.open_shape)].part_count;
}

}  // namespace

void begin_frame(Display* display, Window window) {
  if (frames.recording) send_frame(frames.display, frames.window);
  settle_stored_shapes(display);
  TrackedWindow* t = tracked_window(display, window);
  if (!t) return;
  if (!frames.diff) {
    // sent whole: the list no longer says what the window shows
    frames.last_valid = false;
    return;
  }
  if (display != frames.display || window != frames.window) {
    frames.display = display;
    frames.window = window;
    frames.last_valid = false;
    forget_on_close(display, forget_closed);
  }
  begin_stored_frame();
  frames.recording = true;
  frames.passing = false;
  frames.open_shape = -1;
  frames.promoted = Damage{};
  current().clear();
}

void send_frame(Display* display, Window window) {
  if (!recording_into(display, window)) return;
  frames.recording = false;
  const TrackedWindow* t = tracked_window(display, window);
  const PixelRect whole{0, 0, t ? t->width : 0, t ? t->height : 0};
  Damage damage;
  if (frames.passing) {
    damage.rects[damage.count++] = whole;
  } else if (!frames.last_valid || frames.whole) {
    damage.rects[damage.count++] = whole;
  } else {
    damage = frames.lost;
    compare(last(), current(), damage);
    for (int i = 0; i < frames.promoted.count; ++i) add_damage(damage, frames.promoted.rects[i]);
    damage = damage_within(damage, whole);
  }
  frames.counts = FrameCounts{};
  frames.counts.ops = static_cast<long>(current().ops.size());
  frames.counts.damage_rects = damage.count;
  for (int i = 0; i < damage.count; ++i) frames.counts.damage_area += area_of(damage.rects[i]);
  if (!frames.passing && damage.count > 0) {
    // the GC as the frame's drawing left it, put back afterwards
    XGCValues saved;
    XGetGCValues(display, frames.gc ? frames.gc : DefaultGC(display, DefaultScreen(display)),
                 primitive_gc_mask | GCFont | GCGraphicsExposures, &saved);
    GC gc = frames.gc ? frames.gc : DefaultGC(display, DefaultScreen(display));
    Replay r{display, window, gc, current(), damage, {}};
    if (t)
      replay_frame(r, *t, damage);
    else
      replay(r);
    XChangeGC(display, gc, primitive_gc_mask | GCGraphicsExposures, &saved);
    if (saved.font != ~0ul) XSetFont(display, gc, saved.font);
    if (r.clip.known) set_clip_now(display, gc, frames.clipped, frames.clip);
  } else if (frames.passing) {
    frames.counts.sent = frames.counts.ops;
  }
  end_stored_frame();
  frames.lost = Damage{};
  frames.whole = false;
  frames.last_valid = true;
  frames.current = 1 - frames.current;
}

void send_recorded_now(Display* display) {
  if (!frames.recording || display != frames.display || frames.passing) return;
  GC gc = frames.gc ? frames.gc : DefaultGC(display, DefaultScreen(display));
  XGCValues saved;
  XGetGCValues(display, gc, primitive_gc_mask | GCFont | GCGraphicsExposures, &saved);
  const TrackedWindow* t = tracked_window(display, frames.window);
  Damage whole;
  whole.rects[whole.count++] = {0, 0, t ? t->width : 0, t ? t->height : 0};
  Replay r{display, frames.window, gc, current(), whole, {}};
  // captures are made as the rest of the frame is drawn, whole
  replay(r);
  XChangeGC(display, gc, primitive_gc_mask | GCGraphicsExposures, &saved);
  if (saved.font != ~0ul) XSetFont(display, gc, saved.font);
  set_clip_now(display, gc, frames.clipped, frames.clip);
  frames.passing = true;
}

void note_window_event(const XEvent& event) {
  note_stored_event(event);
  const TrackedWindow* t = tracked_window(event.xany.display, event.xany.window);
  if (t) {
    switch (event.type) {
      case ConfigureNotify:
        if (event.xconfigure.width != t->width || event.xconfigure.height != t->height) {
          // the placements were clipped to the old size
          forget_stored_shapes(t->display, t->window);
          frames.whole = true;
        }
        break;
      case MapNotify:
      case UnmapNotify:
        frames.whole = true;
        break;
      case Expose: {
        const XExposeEvent& e = event.xexpose;
        if (event.xany.display == frames.display && event.xany.window == frames.window)
          add_damage(frames.lost, {e.x, e.y, e.x + e.width, e.y + e.height});
        break;
      }
      default:
        break;
    }
  }
  note_tracked_event(event);
}

void draw_primitive(Display* display, Drawable drawable, GC gc, const Primitive& p) {
  if (recording_into(display, drawable)) {
    if (gc) frames.gc = gc;
    record(p);
    if (!frames.passing) return;
  } else {
    drawn_outside(display, drawable, p.bounds);
    // drawing elsewhere inside a frame needs the clip that the frame keeps back
    if (frames.recording && display == frames.display && gc == frames.gc && !frames.passing)
      set_clip_now(display, gc, frames.clipped, frames.clip);
  }
  issue(display, drawable, gc, p, p.points, p.text);
}

void clip_gc(Display* display, GC gc, bool clipped, const PixelRect& r) {
  if (frames.recording && display == frames.display && !frames.passing) {
    frames.gc = gc;
    frames.clipped = clipped;
    frames.clip = r;
    return;
  }
  if (frames.recording && display == frames.display) {
    frames.clipped = clipped;
    frames.clip = r;
  }
  set_clip_now(display, gc, clipped, r);
}

void mark_overlay(Display* display, Drawable drawable, const PixelRect& area) {
  if (!recording_into(display, drawable)) return;
  Primitive p;
  p.clip = area;
  p.signature = hash_mix(hash_mix(hash_mix(hash_mix(0x6f7665726c6179ull, area.x0), area.y0), area.x1), area.y1);
  record(p).overlay = true;
}

void begin_shape(Display* display, Drawable drawable, const PixelRect& bounds, std::uint64_t signature) {
  if (!recording_into(display, drawable)) {
    drawn_outside(display, drawable, bounds);
    return;
  }
  Primitive p;
  p.bounds = bounds;
  p.signature = signature;
  Op& op = record(p);
  op.shape = true;
  op.first_part = current().parts.size();
  frames.open_shape = static_cast<int>(current().ops.size()) - 1;
}

void end_shape(Display* display, Drawable drawable, std::uint64_t outcome, const PixelRect& opaque) {
  if (!recording_into(display, drawable) || frames.open_shape < 0) return;
  Primitive& p = current().ops[static_cast<std::size_t>(frames.open_shape)].p;
  p.signature = hash_mix(p.signature, outcome);
  p.opaque = intersect(opaque, p.bounds);
  frames.open_shape = -1;
}

bool send_pixels(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const PixelRect& r,
                 bool fills, unsigned long foreground) {
  if (!recording_into(display, drawable) || frames.passing)
    return fills ? put_planned(display, drawable, gc, pixels, r, foreground) : put_rect(display, drawable, gc, pixels, r);
  frames.gc = gc;
  List& list = current();
  auto add_image = [&](const PixelRect& p) {
    const std::size_t offset = list.pixels.size();
    const std::size_t stride = static_cast<std::size_t>(r.width());
    for (int y = p.y0; y < p.y1; ++y) {
      const std::uint32_t* row = pixels + static_cast<std::size_t>(y - r.y0) * stride + (p.x0 - r.x0);
      list.pixels.insert(list.pixels.end(), row, row + p.width());
    }
    Part part;
    part.kind = Part::image;
    part.rect = p;
    part.offset = offset;
    add_part(part);
  };
  if (!fills) {
    add_image(r);
    return true;
  }
  plan_upload(pixels, r, frames.plan);
  for (const PixelRect& p : frames.plan.images) add_image(p);
  const PixelFormat format = screen_pixel_format(display);
  for (const PlannedFill& f : frames.plan.fills) {
    Part part;
    part.rect = f.rect;
    part.pixel = from_rgb24(format, f.rgb);
    add_part(part);
  }
  return true;
}

void send_fill(Display* display, Drawable drawable, GC gc, const PixelRect& r, unsigned long pixel) {
  if (!recording_into(display, drawable) || frames.passing) {
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, drawable, gc, r.x0, r.y0, static_cast<unsigned>(r.width()),
                   static_cast<unsigned>(r.height()));
    return;
  }
  frames.gc = gc;
  Part part;
  part.rect = r;
  part.pixel = pixel;
  add_part(part);
}

void send_stored(Display* display, GC gc, StoredShape& s) {
  if (!recording_into(display, s.window) || frames.passing) {
    draw_stored(display, gc, s);
    return;
  }
  frames.gc = gc;
  stored_drawn(s);
  for (int i = 0; i < s.copy_count; ++i) {
    Part part;
    part.kind = Part::copy;
    part.rect = s.copies[i];
    part.pixmap = s.pixmap;
    part.sx = s.rect.x0;
    part.sy = s.rect.y0;
    add_part(part);
  }
}

void send_capture(Display* display, GC gc, StoredShape& s, int depth) {
  if (!recording_into(display, s.window) || frames.passing) {
    capture_stored(display, gc, s, depth);
    return;
  }
  if (s.refused) return;
  frames.gc = gc;
  add_damage(frames.promoted, s.rect);
  Part part;
  part.kind = Part::capture;
  part.rect = s.rect;
  part.stored = &s;
  part.depth = depth;
  add_part(part);
}

void set_frame_diff(bool on) { frames.diff = on; }
FrameCounts last_frame_counts() { return frames.counts; }

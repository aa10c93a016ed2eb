// Recording a frame's operations, comparing them with the last frame's, and what lies below an
// overlay; draw/replay sends them.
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
#include "draw/replay.h"
#include "draw/tracked_window.h"
#include "draw/upload_plan.h"
#include "shell/display_close.h"

namespace {

struct Frames {
  Display* display = nullptr;
  Window window = 0;
  bool diff = true;
  bool recording = false;
  bool passing = false;  // sent as drawn, since send_recorded_now
  OpList lists[2];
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
  UploadPlan plan;
  // the pixels of the frame being recorded; the last frame's list is compared, never sent, so
  // one pool serves both
  std::vector<std::uint32_t> pool;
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

OpList& current() { return frames.lists[frames.current]; }
const OpList& last() { return frames.lists[1 - frames.current]; }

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
bool find_underlay(const OpList& list, const PixelRect& window, Underlay& u) {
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
    const FrameOp& op = list.ops[i];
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
  r.sent += before.sent;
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

bool same(const FrameOp& a, const FrameOp& b) { return a.p.signature == b.p.signature && a.p.bounds == b.p.bounds; }

// The bounds of every operation of either list that the other does not draw in the same order.
// Where they part, the nearer of the next operation found again in the other list is taken.
void compare(const OpList& a, const OpList& b, Damage& damage) {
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

FrameOp& record(const Primitive& p) {
  OpList& list = current();
  list.ops.emplace_back();
  FrameOp& op = list.ops.back();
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

void add_part(const ShapePart& part) {
  OpList& list = current();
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
  current().pixels.swap(frames.pool);
  current().pixels.clear();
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
    frames.counts.sent = r.sent;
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
  current().pixels.swap(frames.pool);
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
  FrameOp& op = record(p);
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
  OpList& list = current();
  auto add_image = [&](const PixelRect& p) {
    const std::size_t offset = list.pixels.size();
    const std::size_t stride = static_cast<std::size_t>(r.width());
    for (int y = p.y0; y < p.y1; ++y) {
      const std::uint32_t* row = pixels + static_cast<std::size_t>(y - r.y0) * stride + (p.x0 - r.x0);
      list.pixels.insert(list.pixels.end(), row, row + p.width());
    }
    ShapePart part;
    part.kind = ShapePart::image;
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
    ShapePart part;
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
  ShapePart part;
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
    ShapePart part;
    part.kind = ShapePart::copy;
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
  ShapePart part;
  part.kind = ShapePart::capture;
  part.rect = s.rect;
  part.stored = &s;
  part.depth = depth;
  add_part(part);
}

void set_frame_diff(bool on) { frames.diff = on; }
FrameCounts last_frame_counts() { return frames.counts; }

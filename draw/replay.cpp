// Sending a recorded frame clipped to its damage.
#include "draw/replay.h"

#include <algorithm>
#include <vector>

#include "draw/pixel_io.h"

namespace {

std::vector<std::uint32_t> block;  // a part's pixels cut to the damage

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

void replay_primitive(Replay& r, const FrameOp& op) {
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
void replay_part(Replay& r, const ShapePart& part) {
  if (part.kind == ShapePart::capture) {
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
    ShapePart piece = part;
    piece.rect = c;
    if (part.kind == ShapePart::image && !(c == part.rect)) {
      // the piece's rows, out of the part's
      std::uint32_t* out = space_in(block, area_of(c));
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

}  // namespace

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

void send_part(Display* display, Drawable drawable, GC gc, const OpList& list, const ShapePart& part) {
  switch (part.kind) {
    case ShapePart::fill:
      XSetForeground(display, gc, part.pixel);
      XFillRectangle(display, drawable, gc, part.rect.x0, part.rect.y0, static_cast<unsigned>(part.rect.width()),
                     static_cast<unsigned>(part.rect.height()));
      break;
    case ShapePart::image:
      put_rect(display, drawable, gc, list.pixels.data() + part.offset, part.rect);
      break;
    case ShapePart::copy:
      XSetGraphicsExposures(display, gc, False);
      XCopyArea(display, part.pixmap, drawable, gc, part.rect.x0 - part.sx, part.rect.y0 - part.sy,
                static_cast<unsigned>(part.rect.width()), static_cast<unsigned>(part.rect.height()), part.rect.x0,
                part.rect.y0);
      break;
    case ShapePart::capture:
      capture_stored(display, gc, *part.stored, part.depth);
      break;
  }
}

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

void replay(Replay& r, std::size_t first, std::size_t end) {
  end = std::min(end, r.list.ops.size());
  for (std::size_t i = first; i < end; ++i) {
    const FrameOp& op = r.list.ops[i];
    if (!touches(r.damage, op.p.bounds) || !outline_touches(r.damage, op.p)) continue;
    ++r.sent;
    if (!op.shape) {
      replay_primitive(r, op);
      continue;
    }
    for (std::size_t i = 0; i < op.part_count; ++i) replay_part(r, r.list.parts[op.first_part + i]);
  }
}

// Sending a recorded frame (draw/frame_ops.h), or a stretch of it, clipped to a damage
// (draw/damage.h): every operation that touches it, in order, with the GC state it was drawn
// with, and the clip of the damage where it may draw outside it. Parts of composited shapes are
// cut to the damage's rectangles; a solid wide polyline is cut to its runs near the damage.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

#include "draw/damage.h"
#include "draw/frame_ops.h"

constexpr unsigned long primitive_gc_mask = GCFunction | GCPlaneMask | GCForeground | GCBackground |
                                            GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle |
                                            GCFillStyle | GCDashOffset | GCArcMode;

// The GC's clip on the server while a frame is replayed: none, the damage, or the damage
// inside an operation's own clip.
struct ServerClip {
  bool known = false;
  bool none = false;
  bool own = false;
  PixelRect rect;
};

// Replaying a frame clipped to its damage

struct Replay {
  Display* display;
  Drawable drawable;
  GC gc;
  const OpList& list;
  const Damage& damage;
  ServerClip clip;
  long sent = 0;  // operations sent
};

// One request as it was drawn, with the GC as it is.
void issue(Display* display, Drawable drawable, GC gc, const Primitive& p, const XPoint* points, const char* text);
// One part of a shape, whole.
void send_part(Display* display, Drawable drawable, GC gc, const OpList& list, const ShapePart& part);
// Sets the GC's clip on the server: none, or the damage (inside `rect` when `own`).
void server_clip(Replay& r, bool none, bool own, const PixelRect& rect);
// The operations [first, end) that touch the damage.
void replay(Replay& r, std::size_t first = 0, std::size_t end = SIZE_MAX);

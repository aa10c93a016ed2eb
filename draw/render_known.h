// Blending over the tracked window's copy (draw/tracked_window.h): what lies below a shape
// comes from the copy; the server is asked only for what the copy does not know, and not even
// that when the same marks lay below the last time the shape was drawn there; and where the
// server holds the result already (draw/stored_shapes.h), it is copied there.
#pragma once
#include <X11/Xlib.h>

#include "draw/shape_cache.h"
#include "draw/tracked_window.h"

enum class Drawn { blended, opaque, declined };  // opaque: a read-back failed

// The shape at (dx, dy), clipped to the window, its blended pixels in `ink`; split: its middle
// filled; fills: the GC fills solid, and uploads may say runs of one colour as fills. The GC's
// foreground is `foreground` afterwards.
Drawn draw_known(Display* display, Drawable drawable, GC gc, TrackedWindow& t, const CachedShape& shape,
                 const ShapeKey& key, int dx, int dy, const PixelRect& clip, const PixelRect& ink, bool split,
                 bool fills, unsigned long foreground);
// Forgets every kept result (the shape cache was emptied).
void clear_blend_memos();

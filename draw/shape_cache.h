// What the renderer keeps of each shape: its image and its plan (draw/shape_plan.h), cached
// by everything that decides its pixels. Emptying the cache frees what the server keeps of its
// shapes too (draw/stored_shapes.h).
#pragma once
#include <X11/Xlib.h>

#include <cstddef>

#include "draw/shape_plan.h"

struct CachedShape {
  ShapeImage image;
  ShapePlan plan;
};

// The cached image and plan of `key`, rasterised on a miss.
const CachedShape& cached_shape(const ShapeKey& key);
// The frame around a split shape's filled middle at (dx, dy), clipped: left, top, right, bottom.
void split_frame(const CachedShape& shape, int dx, int dy, const PixelRect& clip, PixelRect frame[4]);
// The filled middle of a split shape at (dx, dy), unclipped.
PixelRect middle_rect(const CachedShape& shape, int dx, int dy);
// The filled middle, band by band; the GC's foreground is put back to `foreground`.
void fill_bands(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                const PixelRect& clip, unsigned long foreground);
// What the bands leave in a window's copy, where they were drawn some other way.
void note_bands(WindowCopy& copy, const CachedShape& shape, int dx, int dy, const PixelRect& clip);

// Test seams
std::size_t cached_shape_count();
std::size_t cached_shape_rasterise_count();
void empty_shape_cache();

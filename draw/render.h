// Drawing a rasterised shape into an X drawable: cache, clip, composite over what lies below
// (known for the tracked window, read back for any other drawable), upload.
#pragma once
#include <X11/Xlib.h>
#include <cstddef>

#include "draw/rgb.h"

// True when drawn (or wholly outside the drawable); false when the caller must fall back.
// No background means the rounded look's background.
bool render_shape(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius,
                  const Rgb& top, const Rgb& bottom, const Rgb& border, double shadow_factor,
                  const Rgb* background = nullptr);

// Each composite blends over what the window showed; a frame starts by clearing, to the
// window background, the areas outside the opaque interiors that the previous frame composited
// into `window`, so that redrawing is idempotent.
void clear_composited_areas(Display* display, Window window);

// Test seams
std::size_t shape_cache_size();
std::size_t shape_rasterise_count();  // rasterise_argb calls made by render_shape
void clear_shape_cache();
// Every shape read back and blended whole, as one rectangle: the reference for the filled middle.
void set_shape_read_back_whole(bool whole);
// Testing hook: every shape blended over pixels read back from the server, one request per
// part, as before the tracked window's copy (the reference for that copy).
void set_shape_composite_from_server(bool on);
std::size_t shape_split_count();  // shapes drawn with their middle filled
std::size_t shape_read_back_count();  // read-back requests made by render_shape

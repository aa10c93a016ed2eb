// What the renderer keeps of each shape: its image and its plan, the uniform opaque middle that
// is filled rather than blended, cached by everything that decides its pixels.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/raster.h"
#include "draw/window_copy.h"

// Where a shape image is uniform and opaque: the rows [y0, y1) hold one colour each across
// [x0, x1), so those pixels equal the source whatever lies below. The frame around it is read
// back as four rectangles laid out like a pinwheel, disjoint, so that no pixel is blended
// twice: left [0, x0) x [0, y1), top [x0, W) x [top, y0), right [x1, W) x [y0, H) and
// bottom [0, x1) x [y1, bottom). Left and right reach the image's corners, so the read-backs
// fail exactly when one read of the whole image would; the rows above `top` and below
// `bottom` are transparent there and are left alone.
struct ColourBand {
  int y0 = 0, y1 = 0;
  std::uint32_t pixel = 0;
};

struct ShapePlan {
  PixelRect ink;            // the pixels that are not wholly transparent
  bool split = false;  // false: read back and blend the whole image
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int top = 0, bottom = 0;
  std::vector<ColourBand> bands;
};

struct CachedShape {
  ShapeImage image;
  ShapePlan plan;
};

// The cached image and plan of `key`, rasterised on a miss.
const CachedShape& cached_shape(const ShapeKey& key);
// The frame around a split shape's filled middle at (dx, dy), clipped: left, top, right, bottom.
void split_frame(const CachedShape& shape, int dx, int dy, const PixelRect& clip, PixelRect frame[4]);
// The filled middle, band by band; the GC's foreground is put back to `foreground`.
void fill_bands(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                const PixelRect& clip, unsigned long foreground);

// Test seams
std::size_t cached_shape_count();
std::size_t cached_shape_rasterise_count();
void empty_shape_cache();

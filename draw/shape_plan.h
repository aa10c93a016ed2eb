// The plan of a shape image: its ink and the uniform opaque middle that the renderer fills
// rather than blends. Pure pixel computation, no X.
#pragma once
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
  PixelRect ink;       // the pixels that are not wholly transparent
  bool split = false;  // false: read back and blend the whole image
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int top = 0, bottom = 0;
  std::vector<ColourBand> bands;
};

// The plan of an image: its ink always; a split only when the middle is large enough to be
// worth filling (smaller middles cost more round trips than the pixels they spare).
ShapePlan plan_shape(const ShapeImage& image);

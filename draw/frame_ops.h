// The operations of a frame as the frame list records them (draw/frame_list.h): core requests
// with the GC state they draw with, composited shapes as the requests that drew them, and the
// pools that hold their points, text and pixels. Reused from frame to frame.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/stored_shapes.h"
#include "draw/window_copy.h"

// A core-protocol request and what decides its pixels
enum class PrimitiveKind : std::uint8_t { clear, fill, fill_arc, line, lines, rectangle, arc, text };
struct Primitive {
  PrimitiveKind kind = PrimitiveKind::fill;
  PixelRect bounds;           // all it may touch, inside its clip
  PixelRect reach;            // the same without the clip
  PixelRect opaque;           // what it covers whole, whatever lay below
  std::uint64_t signature = 0;
  XGCValues gc{};             // with the GC's clip, as the drawing set them
  bool clipped = false;
  PixelRect clip;
  int n[6] = {};              // x, y, w, h, angles; a line's two ends
  const XPoint* points = nullptr;
  const char* text = nullptr;
  int count = 0;              // points or bytes
};

// One request of a composited shape, in window coordinates.
struct ShapePart {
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

struct FrameOp {
  bool shape = false;
  bool overlay = false;      // mark_overlay: its area in p.clip
  Primitive p;               // its points and text in the list's pools
  std::size_t data = 0;
  std::size_t first_part = 0, part_count = 0;
};

struct OpList {
  std::vector<FrameOp> ops;
  std::vector<ShapePart> parts;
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

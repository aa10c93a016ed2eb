// Shape plans and the shape cache. The cache is emptied whole when it grows past its bound.
#include "draw/shape_plan.h"

#include <unordered_map>

#include "draw/pixel_format.h"
#include "draw/tracked_window.h"

namespace {

using ShapeCache = std::unordered_map<ShapeKey, CachedShape, ShapeKeyHash>;

// The limit counts shapes, not bytes, so large images weigh no more than small ones.
constexpr std::size_t shape_cache_limit = 1024;
// Below this many uniform pixels, three more round trips cost more than the pixels they spare.
constexpr long split_min_fill = 16384;

struct ShapeCacheState {
  ShapeCache entries;
  std::size_t rasterise_count = 0;
  ShapeCacheState() { entries.max_load_factor(1.0f); }
};

ShapeCacheState& shape_cache() {
  static ShapeCacheState cache;
  return cache;
}

// The run of opaque pixels equal to the row's middle one, as [x0, x1); empty when the middle
// pixel is not opaque.
void middle_run(const std::uint32_t* row, int width, int& x0, int& x1) {
  // The width must be positive, which plan_shape checks. For an even width this is the pixel right
  // of centre: 150 of 300.
  const int mid = width / 2;
  // Both ends start at the middle, so returning early leaves an empty run. Otherwise the second
  // loop takes in the middle pixel itself, and x1 ends at least one past it.
  x0 = x1 = mid;
  const std::uint32_t p = row[mid];
  if (p >> 24 != 255) return;
  while (x0 > 0 && row[x0 - 1] == p) --x0;
  while (x1 < width && row[x1] == p) ++x1;
}

// Tests one row over [x0, x1); an empty range counts as transparent.
bool transparent(const ShapeImage& image, int y, int x0, int x1) {
  const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
  for (int x = x0; x < x1; ++x)
    if (row[x] >> 24 != 0) return false;
  return true;
}

PixelRect ink_of(const ShapeImage& image) {
  // Starts inside out, so the first inked row sets every side through min and max. A wholly
  // transparent image leaves it that way.
  PixelRect ink{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
    int x0 = 0;
    while (x0 < image.width && row[x0] >> 24 == 0) ++x0;
    if (x0 == image.width) continue;
    // The scan from the right needs no bound, because it stops at the inked pixel x0 at the
    // latest.
    int x1 = image.width;
    while (row[x1 - 1] >> 24 == 0) --x1;
    ink = {std::min(ink.x0, x0), std::min(ink.y0, y), std::max(ink.x1, x1), y + 1};
  }
  return ink;
}

// Finds the tallest block of rows with an opaque middle run, narrows it to the columns shared by
// all of them, and splits if enough pixels remain. An early return leaves split false, so the
// whole image is blended.
ShapePlan plan_shape(const ShapeImage& image) {
  ShapePlan plan;
  const int w = image.width;
  const int h = image.height;
  if (w <= 0 || h <= 0) return plan;
  plan.ink = ink_of(image);
  // the longest block of rows with a middle run, and the columns that all its runs share
  int best_y0 = 0, best_y1 = 0;
  for (int y = 0; y < h;) {
    int x0 = 0, x1 = 0;
    middle_run(image.pixels.data() + static_cast<std::size_t>(y) * w, w, x0, x1);
    if (x0 == x1) {
      ++y;
      continue;
    }
    int end = y + 1;
    for (; end < h; ++end) {
      int a = 0, b = 0;
      middle_run(image.pixels.data() + static_cast<std::size_t>(end) * w, w, a, b);
      if (a == b) break;
    }
    // The strict comparison keeps the upper of two equally tall blocks.
    if (end - y > best_y1 - best_y0) {
      best_y0 = y;
      best_y1 = end;
    }
    // Row `end` is past the image or has no run, so no taller block can start inside the one just
    // measured.
    y = end;
  }
  if (best_y0 == best_y1) return plan;
  int fill_x0 = 0, fill_x1 = w;
  for (int y = best_y0; y < best_y1; ++y) {
    int a = 0, b = 0;
    middle_run(image.pixels.data() + static_cast<std::size_t>(y) * w, w, a, b);
    // Runs [20, 280) and [0, 300) narrow to [20, 280). Each run contains the middle column, so the
    // shared range is never empty.
    fill_x0 = std::max(fill_x0, a);
    fill_x1 = std::min(fill_x1, b);
  }
  // A middle of 128 by 128 is exactly 16384 pixels and is split; 127 by 129 is one pixel short and
  // is not.
  if (static_cast<long>(fill_x1 - fill_x0) * (best_y1 - best_y0) < split_min_fill) return plan;

  plan.split = true;
  plan.x0 = fill_x0;
  plan.x1 = fill_x1;
  plan.y0 = best_y0;
  plan.y1 = best_y1;
  // Only columns from x0 rightwards are tested, because the left part of the frame covers the
  // others in these rows. The bottom is trimmed likewise over [0, x1), next to the right part.
  plan.top = 0;
  while (plan.top < plan.y0 && transparent(image, plan.top, plan.x0, w)) ++plan.top;
  plan.bottom = h;
  while (plan.bottom > plan.y1 && transparent(image, plan.bottom - 1, 0, plan.x1)) --plan.bottom;
  for (int y = plan.y0; y < plan.y1; ++y) {
    // One pixel stands for the row, which is uniform over [x0, x1). Its alpha is known to be 255
    // and is dropped.
    const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * w + plan.x0] & 0xffffff;
    // Neighbouring rows of one colour share a band, sparing requests: rows 10, 11 and 12 coloured
    // A, A, B become [10, 12) and [12, 13). The bands cover [y0, y1) without gaps.
    if (!plan.bands.empty() && plan.bands.back().pixel == pixel)
      plan.bands.back().y1 = y + 1;
    else
      plan.bands.push_back({y, y + 1, pixel});
  }
  return plan;
}

}  // namespace

// A hit costs one lookup. The reference is valid until the cache is emptied, which any later miss
// may do.
const CachedShape& cached_shape(const ShapeKey& key) {
  ShapeCacheState& cache = shape_cache();
  auto found = cache.entries.find(key);
  if (found != cache.entries.end()) return found->second;
  CachedShape shape;
  shape.image = rasterise_argb(key);
  shape.plan = plan_shape(shape.image);
  ++cache.rasterise_count;
  // Clearing after the insertion would destroy the entry about to be returned.
  if (cache.entries.size() > shape_cache_limit) cache.entries.clear();
  return cache.entries.emplace(key, std::move(shape)).first->second;
}

// The frame around a split shape's filled middle, laid out as ShapePlan describes.
void split_frame(const CachedShape& shape, int dx, int dy, const PixelRect& clip, PixelRect frame[4]) {
  const ShapePlan& plan = shape.plan;
  const int w = shape.image.width;
  const int h = shape.image.height;
  auto placed = [&](int x0, int y0, int x1, int y1) {
    return intersect({dx + x0, dy + y0, dx + x1, dy + y1}, clip);
  };
  // Left and bottom both stop where the next part begins, at y1 and x1, which keeps the corners
  // from being covered twice.
  frame[0] = placed(0, 0, plan.x0, plan.y1);
  frame[1] = placed(plan.x0, plan.top, w, plan.y0);
  frame[2] = placed(plan.x1, plan.y0, w, h);
  frame[3] = placed(0, plan.y1, plan.x1, plan.bottom);
}

// The opaque middle of a split shape, band by band; the GC's foreground is put back.
void fill_bands(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                const PixelRect& clip, unsigned long foreground) {
  const ShapePlan& plan = shape.plan;
  const PixelFormat format = screen_pixel_format(display);
  // Null for a drawable that is not tracked; the bands are then only drawn.
  TrackedWindow* tracked = tracked_window(display, drawable);
  for (const ColourBand& band : plan.bands) {
    const PixelRect r = intersect({dx + plan.x0, dy + band.y0, dx + plan.x1, dy + band.y1}, clip);
    if (r.empty()) continue;
    // Bands hold 24-bit RGB, so the server's pixel is converted here, while the window's copy
    // below takes the band's value as it is.
    XSetForeground(display, gc, from_rgb24(format, band.pixel));
    XFillRectangle(display, drawable, gc, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                   static_cast<unsigned>(r.y1 - r.y0));
    if (tracked) note_fill(tracked->copy, r, band.pixel);
  }
  XSetForeground(display, gc, foreground);
}

std::size_t cached_shape_count() { return shape_cache().entries.size(); }
std::size_t cached_shape_rasterise_count() { return shape_cache().rasterise_count; }
// Invalidates every reference cached_shape has returned; the rasterise count is kept.
void empty_shape_cache() { shape_cache().entries.clear(); }

// The shape cache, emptied whole when it grows past its bound, and drawing a split shape's
// filled middle.
#include "draw/shape_cache.h"

#include <unordered_map>

#include "draw/frame_list.h"
#include "draw/stored_shapes.h"
#include "draw/tracked_window.h"
#include "shell/pixel_format.h"

namespace {

using ShapeCache = std::unordered_map<ShapeKey, CachedShape, ShapeKeyHash>;

constexpr std::size_t shape_cache_limit = 1024;

struct ShapeCacheState {
  ShapeCache entries;
  std::size_t rasterise_count = 0;
  ShapeCacheState() { entries.max_load_factor(1.0f); }
};

// Built on the first call, so use during another file's static initialisation is sound too.
ShapeCacheState& shape_cache() {
  static ShapeCacheState cache;
  return cache;
}

}  // namespace

// The reference points into the map: it survives later insertions and rehashing, but not an
// emptying, which a later miss can trigger. Don't hold it across another lookup.
const CachedShape& cached_shape(const ShapeKey& key) {
  ShapeCacheState& cache = shape_cache();
  auto found = cache.entries.find(key);
  if (found != cache.entries.end()) return found->second;
  CachedShape shape;
  shape.image = rasterise_argb(key);
  shape.plan = plan_shape(shape.image);
  ++cache.rasterise_count;
  // Tested before the insertion, so the new entry outlives the emptying. With 1024 entries the
  // next miss still goes in, making 1025; the miss after that clears them all and leaves one.
  if (cache.entries.size() > shape_cache_limit) empty_shape_cache();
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
  // For a 200 x 200 image with its middle at [10, 190) both ways and no transparent rows, the four
  // are 10 x 190, 190 x 10, 10 x 190 and 190 x 10: 7600 pixels, exactly 40000 less the middle's
  // 32400.
  frame[0] = placed(0, 0, plan.x0, plan.y1);
  frame[1] = placed(plan.x0, plan.top, w, plan.y0);
  frame[2] = placed(plan.x1, plan.y0, w, h);
  frame[3] = placed(0, plan.y1, plan.x1, plan.bottom);
}

// Without a split the plan's bounds are all 0, which gives an empty rectangle at (dx, dy).
PixelRect middle_rect(const CachedShape& shape, int dx, int dy) {
  const ShapePlan& plan = shape.plan;
  return {dx + plan.x0, dy + plan.y0, dx + plan.x1, dy + plan.y1};
}

void note_bands(WindowCopy& copy, const CachedShape& shape, int dx, int dy, const PixelRect& clip) {
  const ShapePlan& plan = shape.plan;
  for (const ColourBand& band : plan.bands)
    note_fill(copy, intersect({dx + plan.x0, dy + band.y0, dx + plan.x1, dy + band.y1}, clip), band.pixel);
}

// The opaque middle of a split shape, band by band; the GC's foreground is put back.
void fill_bands(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                const PixelRect& clip, unsigned long foreground) {
  const ShapePlan& plan = shape.plan;
  const PixelFormat format = screen_pixel_format(display);
  for (const ColourBand& band : plan.bands) {
    const PixelRect r = intersect({dx + plan.x0, dy + band.y0, dx + plan.x1, dy + band.y1}, clip);
    if (r.empty()) continue;
    // Band colours are 24-bit RGB, so they are converted to the screen's format here, while the
    // window copy takes them unconverted.
    send_fill(display, drawable, gc, r, from_rgb24(format, band.pixel));
  }
  XSetForeground(display, gc, foreground);
  if (TrackedWindow* tracked = tracked_window(display, drawable)) note_bands(tracked->copy, shape, dx, dy, clip);
}

std::size_t cached_shape_count() { return shape_cache().entries.size(); }
// Counts misses since the start; emptying the cache doesn't reset it.
std::size_t cached_shape_rasterise_count() { return shape_cache().rasterise_count; }
void empty_shape_cache() {
  shape_cache().entries.clear();
  forget_all_stored_shapes();
}

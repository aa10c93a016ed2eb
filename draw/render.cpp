// Drawing a rasterised shape into an X drawable. The core protocol has no alpha, so the shape
// is blended on the client over what the drawable shows and uploaded; the shape images are
// cached by everything that decides their pixels. A large shape's opaque middle is filled band
// by band, and only the frame around it is blended.
//
// What lies below: for the tracked window, the copy of its pixels (draw/window_copy.h); only
// where that copy does not know them are they read back, and where they are marks of core
// primitives, the blended result of the last time the same marks lay there is uploaded again.
// Into the tracked window an upload says runs of one colour as fills (draw/upload_plan.h), and
// a shape drawn over the same pixels as before is copied from the server's pixmap of it
// (draw/stored_shapes.h) instead. Any other drawable is read back and uploaded, as everything
// was before the window was tracked; tests compare the two ways through
// set_shape_composite_from_server.
#include "draw/render.h"
#include "draw/render_testing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "draw/frame_list.h"
#include "draw/paint.h"
#include "draw/pixel_io.h"
#include "draw/raster.h"
#include "draw/render_known.h"
#include "draw/shape_cache.h"
#include "draw/stored_shapes.h"
#include "draw/tracked_window.h"
#include "shell/display_close.h"
#include "shell/theme.h"

namespace {

using Rect = PixelRect;

// One composite into a drawable: the clipped image rectangle, the shape rectangle and its
// radius. Everything of the clipped rectangle but the shape's opaque interior was blended.
struct CompositedArea {
  Display* display = nullptr;
  Drawable drawable = 0;
  int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int radius = 0;
};

bool operator==(const CompositedArea& a, const CompositedArea& b) {
  return a.display == b.display && a.drawable == b.drawable && a.cx0 == b.cx0 && a.cy0 == b.cy0 && a.cx1 == b.cx1 && a.cy1 == b.cy1 &&
         a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.radius == b.radius;
}

// Enough for every shape of a frame; a drawable that is never cleared repeats its areas, and
// the repeats are not stored again.
struct CompositedAreas {
  std::array<CompositedArea, 256> areas;
  std::size_t count = 0;
};

CompositedAreas composited;

bool read_back_whole = false;
bool from_server = false;
std::size_t split_count = 0;

// A closed display's drawables are gone, and their ids come back on the next connection: its
// areas must not be cleared in a window that merely has the same id. The shape images do not
// depend on the display and stay.
void forget_display_shapes(Display* display) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < composited.count; ++i)
    if (composited.areas[i].display != display) composited.areas[kept++] = composited.areas[i];
  composited.count = kept;
}

void record_composited(const CompositedArea& area) {
  // the display's first area asks to be told of its closing, not every one
  bool display_seen = false;
  for (std::size_t i = 0; i < composited.count; ++i) {
    if (composited.areas[i] == area) return;
    display_seen = display_seen || composited.areas[i].display == area.display;
  }
  if (composited.count == composited.areas.size()) {
    // full: the areas of other drawables go first, or this one's would never be cleared again
    std::size_t kept = 0;
    for (std::size_t i = 0; i < composited.count; ++i)
      if (composited.areas[i].display == area.display && composited.areas[i].drawable == area.drawable)
        composited.areas[kept++] = composited.areas[i];
    composited.count = kept;
  }
  if (composited.count == composited.areas.size()) return;
  if (!display_seen) forget_on_close(area.display, forget_display_shapes);
  composited.areas[composited.count++] = area;
}

void clear_rect(Display* display, Window window, int x0, int y0, int x1, int y1) {
  // a zero width or height would clear to the window's edge
  if (x0 >= x1 || y0 >= y1) return;
  paint_clear(display, window, x0, y0, x1 - x0, y1 - y0);
}

// The margin bands around the shape and its four corner squares, within the clipped rectangle.
void clear_area(Display* display, Window window, const CompositedArea& a) {
  const int r = a.radius;
  const int band_y0 = std::max(a.y0, a.cy0);
  const int band_y1 = std::min(a.y1, a.cy1);
  auto clipped = [&](int x0, int y0, int x1, int y1) {
    clear_rect(display, window, std::max(x0, a.cx0), std::max(y0, a.cy0), std::min(x1, a.cx1),
               std::min(y1, a.cy1));
  };
  clipped(a.cx0, a.cy0, a.cx1, a.y0);
  clipped(a.cx0, a.y1, a.cx1, a.cy1);
  clipped(a.cx0, band_y0, a.x0, band_y1);
  clipped(a.x1, band_y0, a.cx1, band_y1);
  if (r <= 0) return;
  clipped(a.x0, a.y0, a.x0 + r, a.y0 + r);
  clipped(a.x1 - r, a.y0, a.x1, a.y0 + r);
  clipped(a.x0, a.y1 - r, a.x0 + r, a.y1);
  clipped(a.x1 - r, a.y1 - r, a.x1, a.y1);
}

ShapeKey make_key(int w, int h, int radius, const Rgb& top, const Rgb& bottom, const Rgb& border,
                  double shadow_factor, const Rgb* background) {
  const RoundedLook& look = rounded_look();
  ShapeKey key;
  key.w = w;
  key.h = h;
  key.radius = std::min(radius, std::min(w, h) >> 1);
  key.edge = look.edge_width;
  key.shadow_offset = look.shadow_offset;
  key.shadow_blur = look.shadow_blur;
  key.shadow_alpha = shadow_factor * look.shadow_strength;
  key.top = top;
  key.bottom = bottom;
  key.border = border;
  key.background = background ? *background : look.background;
  return key;
}

// Everything that decides a placement's pixels, given what lies below it.
std::uint64_t shape_signature(const ShapeKey& key, int dx, int dy, const PixelRect& clip, bool split, bool fills) {
  std::uint64_t h = shape_key_hash(key);
  for (int v : {dx, dy, clip.x0, clip.y0, clip.x1, clip.y1, split ? 1 : 0, fills ? 1 : 0})
    h = hash_mix(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
  return h;
}

enum class SplitResult { blended, read_failed, declined, not_split };

// The opaque middle filled band by band, the frame around it blended over four read-backs.
SplitResult draw_split(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                       const PixelRect& clip, const PixelRect& ink) {
  const ShapeImage& image = shape.image;
  Rect frame[4];
  split_frame(shape, dx, dy, clip, frame);
  // unless the read-backs span the clipped image, they might succeed where one whole read fails
  Rect span;
  for (const PixelRect& r : frame) span = bounding(span, r);
  if (!(span == clip)) return SplitResult::not_split;
  unsigned long foreground = 0;
  if (!solid_fill_gc(display, gc, foreground)) return SplitResult::not_split;

  // every read before any write: a failure then draws as a failed whole read does
  Rect drawn[4];
  std::size_t total = 0;
  for (int i = 0; i < 4; ++i) {
    drawn[i] = intersect(frame[i], ink);
    total += drawn[i].empty() ? 0 : area_of(drawn[i]);
  }
  std::uint32_t* space = composite_space(total);
  std::uint32_t* out = space;
  for (int i = 0; i < 4; ++i) {
    if (frame[i].empty()) continue;
    if (!read_and_blend(display, drawable, image, dx, dy, frame[i], drawn[i], out))
      return SplitResult::read_failed;
    if (!drawn[i].empty()) out += area_of(drawn[i]);
  }
  out = space;
  for (const PixelRect& r : drawn) {
    if (r.empty()) continue;
    if (!put_rect(display, drawable, gc, out, r)) return SplitResult::declined;
    out += area_of(r);
  }
  fill_bands(display, drawable, gc, shape, dx, dy, clip, foreground);
  return SplitResult::blended;
}

// The read-back way: what lies below comes from the server, one request per part.
Drawn draw_from_server(Display* display, Drawable drawable, GC gc, const CachedShape& shape,
                       const ShapeKey& key, int dx, int dy, const Rect& clip, const Rect& ink) {
  if (shape.plan.split && !read_back_whole) {
    switch (draw_split(display, drawable, gc, shape, dx, dy, clip, ink)) {
      case SplitResult::blended:
        ++split_count;
        return Drawn::blended;
      case SplitResult::read_failed:
        return draw_opaque(display, drawable, gc, key, dx, dy) ? Drawn::opaque : Drawn::declined;
      case SplitResult::declined:
        return Drawn::declined;
      case SplitResult::not_split:
        break;
    }
  }
  const Rect drawn = intersect(clip, ink);
  std::uint32_t* out = composite_space(drawn.empty() ? 0 : area_of(drawn));
  if (!read_and_blend(display, drawable, shape.image, dx, dy, clip, drawn, out))
    return draw_opaque(display, drawable, gc, key, dx, dy) ? Drawn::opaque : Drawn::declined;
  if (!drawn.empty() && !put_rect(display, drawable, gc, out, drawn)) return Drawn::declined;
  return Drawn::blended;
}

}  // namespace

bool render_shape(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius,
                  const Rgb& top, const Rgb& bottom, const Rgb& border, double shadow_factor,
                  const Rgb* background) {
  const int w = x1 - x0;
  const int h = y1 - y0;
  if (w <= 2 || h <= 2) return false;
  const int screen = DefaultScreen(display);
  if (DefaultVisual(display, screen)->c_class != TrueColor || DefaultDepth(display, screen) < 24) return false;

  const ShapeKey key = make_key(w, h, radius, top, bottom, border, shadow_factor, background);
  const CachedShape& shape = cached_shape(key);
  const ShapeImage& image = shape.image;
  const int dx = x0 - image.margin;
  const int dy = y0 - image.margin;

  // the drawable's size: known for the tracked window, asked for any other
  TrackedWindow* tracked = tracked_window(display, drawable);
  // what follows draws into it
  if (tracked) note_drawn(*tracked);
  int width = 0, height = 0;
  if (tracked && !from_server) {
    width = tracked->width;
    height = tracked->height;
  } else {
    Window root = 0;
    int gx = 0, gy = 0;
    unsigned gw = 0, gh = 0, border_width = 0, depth = 0;
    if (!XGetGeometry(display, drawable, &root, &gx, &gy, &gw, &gh, &border_width, &depth)) return false;
    width = static_cast<int>(gw);
    height = static_cast<int>(gh);
  }

  // clip to the drawable
  const Rect clip = intersect({dx, dy, dx + image.width, dy + image.height}, {0, 0, width, height});
  if (clip.empty()) return true;
  // transparent pixels keep what lies below: blended, they would be uploaded unchanged
  const Rect ink = intersect(clip, {dx + shape.plan.ink.x0, dy + shape.plan.ink.y0, dx + shape.plan.ink.x1,
                                    dy + shape.plan.ink.y1});
  Drawn drawn = Drawn::declined;
  if (tracked && !from_server) {
    unsigned long foreground = 0;
    const bool fills = solid_fill_gc(display, gc, foreground);
    const bool split = shape.plan.split && !read_back_whole && fills;
    begin_shape(display, drawable, clip, shape_signature(key, dx, dy, clip, split, fills));
    drawn = draw_known(display, drawable, gc, *tracked, shape, key, dx, dy, clip, ink, split, fills, foreground);
    // a split shape's middle is filled, whatever way it was drawn
    const bool covered = split && drawn != Drawn::declined;
    end_shape(display, drawable, static_cast<std::uint64_t>(drawn),
              covered ? intersect(middle_rect(shape, dx, dy), clip) : PixelRect{});
    if (split && drawn == Drawn::blended) ++split_count;
  } else {
    // what is read back must show the frame drawn so far
    if (tracked) send_recorded_now(display);
    drawn = draw_from_server(display, drawable, gc, shape, key, dx, dy, clip, ink);
    // the copy did not see what was read
    if (tracked) forget_rect(tracked->copy, clip);
  }
  if (drawn == Drawn::blended)
    record_composited({display, drawable, clip.x0, clip.y0, clip.x1, clip.y1, x0, y0, x1, y1, key.radius});
  return drawn != Drawn::declined;
}

void clear_composited_areas(Display* display, Window window) {
  settle_stored_shapes(display);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < composited.count; ++i) {
    const CompositedArea& area = composited.areas[i];
    if (area.display == display && area.drawable == window)
      clear_area(display, window, area);
    else
      composited.areas[kept++] = area;
  }
  composited.count = kept;
}

// Testing hook
std::size_t shape_cache_size() { return cached_shape_count(); }
void set_shape_read_back_whole(bool whole) { read_back_whole = whole; }
void set_shape_composite_from_server(bool on) { from_server = on; }
std::size_t shape_split_count() { return split_count; }
std::size_t shape_read_back_count() { return read_back_requests(); }
std::size_t shape_upload_count() { return upload_requests(); }
std::size_t shape_rasterise_count() { return cached_shape_rasterise_count(); }
void clear_shape_cache() {
  empty_shape_cache();
  clear_blend_memos();
}

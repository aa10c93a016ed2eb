// Drawing a rasterised shape into an X drawable. The core protocol has no alpha, so the shape
// is blended on the client over what the drawable shows and uploaded; the shape images are
// cached by everything that decides their pixels. A large shape's opaque middle is filled band
// by band, and only the frame around it is blended.
//
// What lies below: for the tracked window, the copy of its pixels (draw/window_copy.h); only
// where that copy does not know them are they read back, and where they are marks of core
// primitives, the blended result of the last time the same marks lay there is uploaded again.
// Any other drawable is read back, as everything was before the window was tracked; tests
// compare the two ways through set_shape_composite_from_server.
#include "draw/render.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "draw/paint.h"
#include "draw/raster.h"
#include "draw/tracked_window.h"
#include "shell/xerror.h"
#include "shell/theme.h"

namespace {

using Rect = PixelRect;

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
  Rect ink;            // the pixels that are not wholly transparent
  bool split = false;  // false: read back and blend the whole image
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int top = 0, bottom = 0;
  std::vector<ColourBand> bands;
};

struct CachedShape {
  ShapeImage image;
  ShapePlan plan;
};

using ShapeCache = std::unordered_map<ShapeKey, CachedShape, ShapeKeyHash>;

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

// One composite into a drawable: the clipped image rectangle, the shape rectangle and its
// radius. Everything of the clipped rectangle but the shape's opaque interior was blended.
struct CompositedArea {
  Drawable drawable = 0;
  int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int radius = 0;
};

bool operator==(const CompositedArea& a, const CompositedArea& b) {
  return a.drawable == b.drawable && a.cx0 == b.cx0 && a.cy0 == b.cy0 && a.cx1 == b.cx1 && a.cy1 == b.cy1 &&
         a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.radius == b.radius;
}

// Enough for every shape of a frame; a drawable that is never cleared repeats its areas, and
// the repeats are not stored again.
struct CompositedAreas {
  std::array<CompositedArea, 256> areas;
  std::size_t count = 0;
};

CompositedAreas composited;

// Buffers reused from call to call, so a warm frame allocates nothing of its own.
std::vector<std::uint32_t> composite_buffer;
std::vector<std::uint32_t> read_buffer;

bool read_back_whole = false;
bool from_server = false;
std::size_t split_count = 0;
std::size_t read_back_count = 0;

void record_composited(const CompositedArea& area) {
  for (std::size_t i = 0; i < composited.count; ++i)
    if (composited.areas[i] == area) return;
  if (composited.count == composited.areas.size()) {
    // full: the areas of other drawables go first, or this one's would never be cleared again
    std::size_t kept = 0;
    for (std::size_t i = 0; i < composited.count; ++i)
      if (composited.areas[i].drawable == area.drawable) composited.areas[kept++] = composited.areas[i];
    composited.count = kept;
  }
  if (composited.count < composited.areas.size()) composited.areas[composited.count++] = area;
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

// The run of opaque pixels equal to the row's middle one, as [x0, x1); empty when the middle
// pixel is not opaque.
void middle_run(const std::uint32_t* row, int width, int& x0, int& x1) {
  const int mid = width / 2;
  x0 = x1 = mid;
  const std::uint32_t p = row[mid];
  if (p >> 24 != 255) return;
  while (x0 > 0 && row[x0 - 1] == p) --x0;
  while (x1 < width && row[x1] == p) ++x1;
}

bool transparent(const ShapeImage& image, int y, int x0, int x1) {
  const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
  for (int x = x0; x < x1; ++x)
    if (row[x] >> 24 != 0) return false;
  return true;
}

Rect ink_of(const ShapeImage& image) {
  Rect ink{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
    int x0 = 0;
    while (x0 < image.width && row[x0] >> 24 == 0) ++x0;
    if (x0 == image.width) continue;
    int x1 = image.width;
    while (row[x1 - 1] >> 24 == 0) --x1;
    ink = {std::min(ink.x0, x0), std::min(ink.y0, y), std::max(ink.x1, x1), y + 1};
  }
  return ink;
}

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
    if (end - y > best_y1 - best_y0) {
      best_y0 = y;
      best_y1 = end;
    }
    y = end;
  }
  if (best_y0 == best_y1) return plan;
  int fill_x0 = 0, fill_x1 = w;
  for (int y = best_y0; y < best_y1; ++y) {
    int a = 0, b = 0;
    middle_run(image.pixels.data() + static_cast<std::size_t>(y) * w, w, a, b);
    fill_x0 = std::max(fill_x0, a);
    fill_x1 = std::min(fill_x1, b);
  }
  if (static_cast<long>(fill_x1 - fill_x0) * (best_y1 - best_y0) < split_min_fill) return plan;

  plan.split = true;
  plan.x0 = fill_x0;
  plan.x1 = fill_x1;
  plan.y0 = best_y0;
  plan.y1 = best_y1;
  plan.top = 0;
  while (plan.top < plan.y0 && transparent(image, plan.top, plan.x0, w)) ++plan.top;
  plan.bottom = h;
  while (plan.bottom > plan.y1 && transparent(image, plan.bottom - 1, 0, plan.x1)) --plan.bottom;
  for (int y = plan.y0; y < plan.y1; ++y) {
    const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * w + plan.x0] & 0xffffff;
    if (!plan.bands.empty() && plan.bands.back().pixel == pixel)
      plan.bands.back().y1 = y + 1;
    else
      plan.bands.push_back({y, y + 1, pixel});
  }
  return plan;
}

const CachedShape& cached_shape(const ShapeKey& key) {
  ShapeCacheState& cache = shape_cache();
  auto found = cache.entries.find(key);
  if (found != cache.entries.end()) return found->second;
  CachedShape shape;
  shape.image = rasterise_argb(key);
  shape.plan = plan_shape(shape.image);
  ++cache.rasterise_count;
  if (cache.entries.size() > shape_cache_limit) cache.entries.clear();
  return cache.entries.emplace(key, std::move(shape)).first->second;
}

inline std::uint32_t load_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Per channel (source * a + back * (255 - a)) / 255, integer division. Red and blue share one
// word in 16-bit lanes; x / 255 is (x + 1 + (x >> 8)) >> 8, exact for every x up to 255 * 255.
inline std::uint32_t blend(std::uint32_t source, std::uint32_t back, std::uint32_t a) {
  const std::uint32_t na = 255 - a;
  std::uint32_t rb = (source & 0xff00ff) * a + (back & 0xff00ff) * na;
  std::uint32_t g = (source & 0xff00) * a + (back & 0xff00) * na;
  rb = ((rb + 0x10001 + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
  g = ((g + 0x100 + ((g >> 8) & 0xff00)) >> 8) & 0xff00;
  return rb | g;
}

// What lies below a composite as 0xRRGGBB, from a read-back: its raw 32-bit words in our byte
// order where it has them, else through XGetPixel.
struct ServerBack {
  XImage* image;
  PixelFormat format;
  bool words;
  std::uint32_t at(int x, int y) const {
    const unsigned long pixel =
        words ? load_le32(reinterpret_cast<const unsigned char*>(image->data) +
                          static_cast<std::size_t>(y) * image->bytes_per_line + 4 * static_cast<std::size_t>(x))
              : XGetPixel(image, x, y);
    return to_rgb24(format, pixel);
  }
};

// Blends w x h of the image's pixels from (sx, sy) over the pixels below from (bx, by) into `out`.
template <typename Back>
void composite_rows(const ShapeImage& image, int sx, int sy, const Back& back, int bx, int by, int w, int h,
                    std::uint32_t* out) {
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(row + sy) * image.width + sx;
    std::uint32_t* dst = out + static_cast<std::size_t>(row) * w;
    for (int col = 0; col < w; ++col) {
      const std::uint32_t s = src[col];
      const std::uint32_t a = s >> 24;
      if (a == 255) {
        dst[col] = s & 0xffffff;
        continue;
      }
      const std::uint32_t b = back.at(bx + col, by + row);
      dst[col] = a == 0 ? b : blend(s, b, a);
    }
  }
}

std::size_t area_of(const Rect& r) { return static_cast<std::size_t>(r.x1 - r.x0) * (r.y1 - r.y0); }

// Room for `size` pixels in `buffer`. Grown only: shrinking and growing again would clear it
// every time.
std::uint32_t* space_in(std::vector<std::uint32_t>& buffer, std::size_t size) {
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

std::uint32_t* composite_space(std::size_t size) { return space_in(composite_buffer, size); }

// Wraps the program's 0xRRGGBB pixels in an XImage for one upload, in the visual's layout;
// false when Xlib cannot make one.
bool put_pixels(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, int w, int h, int x,
                int y) {
  static std::vector<std::uint32_t> converted;
  const int screen = DefaultScreen(display);
  const PixelFormat format = screen_pixel_format(display);
  if (!format.plain) {
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::uint32_t* out = space_in(converted, size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint32_t>(from_rgb24(format, pixels[i]));
    pixels = out;
  }
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                               0, reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) return false;
  image->byte_order = LSBFirst;
  XPutImage(display, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  image->data = nullptr;  // the buffer is ours
  XDestroyImage(image);
  return true;
}

bool put_rect(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const Rect& r) {
  return put_pixels(display, drawable, gc, pixels, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0);
}

// One read-back; null when it failed (an unmapped window, or one reaching past the screen).
XImage* read_back(Display* display, Drawable drawable, const Rect& r) {
  ++read_back_count;
  begin_x_error_trap(display);
  XImage* back = XGetImage(display, drawable, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                           static_cast<unsigned>(r.y1 - r.y0), AllPlanes, ZPixmap);
  const bool failed = end_x_error_trap(display);
  if (back && failed) {
    XDestroyImage(back);
    back = nullptr;
  }
  return back;
}

ServerBack server_back(Display* display, XImage* image) {
  return {image, screen_pixel_format(display), image->bits_per_pixel == 32 && image->byte_order == LSBFirst};
}

// Reads `r` back and blends the image, placed at (dx, dy), over its part `u` into `out`; false
// when the read failed. The read-back is freed at once, so that a large shape's reads never hold
// more than one of Xlib's buffers.
bool read_and_blend(Display* display, Drawable drawable, const ShapeImage& image, int dx, int dy, const Rect& r,
                    const Rect& u, std::uint32_t* out) {
  XImage* back = read_back(display, drawable, r);
  if (!back) return false;
  if (!u.empty())
    composite_rows(image, u.x0 - dx, u.y0 - dy, server_back(display, back), u.x0 - r.x0, u.y0 - r.y0,
                   u.x1 - u.x0, u.y1 - u.y0, out);
  XDestroyImage(back);
  return true;
}

bool draw_opaque(Display* display, Drawable drawable, GC gc, const ShapeKey& key, int dx, int dy) {
  const ShapeImage opaque = rasterise_opaque(key);
  return put_pixels(display, drawable, gc, opaque.pixels.data(), opaque.width, opaque.height, dx, dy);
}

// Fills take the GC's foreground, which is put back afterwards; a tiled or stippled GC would
// not fill with the source pixels.
bool solid_fill_gc(Display* display, GC gc, unsigned long& foreground) {
  XGCValues values;
  if (!XGetGCValues(display, gc, GCForeground | GCFillStyle, &values)) return false;
  foreground = values.foreground;
  return values.fill_style == FillSolid;
}

// The frame around a split shape's filled middle, laid out as ShapePlan describes.
void split_frame(const CachedShape& shape, int dx, int dy, const Rect& clip, Rect frame[4]) {
  const ShapePlan& plan = shape.plan;
  const int w = shape.image.width;
  const int h = shape.image.height;
  auto placed = [&](int x0, int y0, int x1, int y1) {
    return intersect({dx + x0, dy + y0, dx + x1, dy + y1}, clip);
  };
  frame[0] = placed(0, 0, plan.x0, plan.y1);
  frame[1] = placed(plan.x0, plan.top, w, plan.y0);
  frame[2] = placed(plan.x1, plan.y0, w, h);
  frame[3] = placed(0, plan.y1, plan.x1, plan.bottom);
}

// The opaque middle of a split shape, band by band; the GC's foreground is put back.
void fill_bands(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                const Rect& clip, unsigned long foreground) {
  const ShapePlan& plan = shape.plan;
  const PixelFormat format = screen_pixel_format(display);
  TrackedWindow* tracked = tracked_window(display, drawable);
  for (const ColourBand& band : plan.bands) {
    const Rect r = intersect({dx + plan.x0, dy + band.y0, dx + plan.x1, dy + band.y1}, clip);
    if (r.empty()) continue;
    XSetForeground(display, gc, from_rgb24(format, band.pixel));
    XFillRectangle(display, drawable, gc, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                   static_cast<unsigned>(r.y1 - r.y0));
    if (tracked) note_fill(tracked->copy, r, band.pixel);
  }
  XSetForeground(display, gc, foreground);
}

enum class SplitResult { blended, read_failed, declined, not_split };

// The opaque middle filled band by band, the frame around it blended over four read-backs.
SplitResult draw_split(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                       const Rect& clip, const Rect& ink) {
  const ShapeImage& image = shape.image;
  Rect frame[4];
  split_frame(shape, dx, dy, clip, frame);
  // unless the read-backs span the clipped image, they might succeed where one whole read fails
  Rect span{clip.x1, clip.y1, clip.x0, clip.y0};
  for (const Rect& r : frame) {
    if (r.empty()) continue;
    span = {std::min(span.x0, r.x0), std::min(span.y0, r.y0), std::max(span.x1, r.x1), std::max(span.y1, r.y1)};
  }
  if (span.x0 != clip.x0 || span.y0 != clip.y0 || span.x1 != clip.x1 || span.y1 != clip.y1)
    return SplitResult::not_split;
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
    if (!read_and_blend(display, drawable, image, dx, dy, frame[i], drawn[i], out)) return SplitResult::read_failed;
    if (!drawn[i].empty()) out += area_of(drawn[i]);
  }
  out = space;
  for (const Rect& r : drawn) {
    if (r.empty()) continue;
    if (!put_rect(display, drawable, gc, out, r)) return SplitResult::declined;
    out += area_of(r);
  }
  fill_bands(display, drawable, gc, shape, dx, dy, clip, foreground);
  return SplitResult::blended;
}

enum class Drawn { blended, opaque, declined };

// The read-back way: what lies below comes from the server, one request per part.
Drawn draw_from_server(Display* display, Drawable drawable, GC gc, const CachedShape& shape, const ShapeKey& key,
                       int dx, int dy, const Rect& clip, const Rect& ink) {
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

// The blended result of a shape whose margin lay over marks, kept by everything that went into
// it: the shape, its place and what lay below (the marks' tokens and the known pixels).
struct BlendMemo {
  ShapeKey key;
  int dx = 0, dy = 0;
  Rect clip;
  std::uint64_t below = 0;
  bool used = false;
  std::vector<std::uint32_t> pixels;
};

struct BlendMemos {
  std::array<BlendMemo, 32> entries;
  std::size_t next = 0;
};

BlendMemos memos;

BlendMemo* find_memo(const ShapeKey& key, int dx, int dy, const Rect& clip) {
  for (BlendMemo& m : memos.entries)
    if (m.used && m.dx == dx && m.dy == dy && m.clip == clip && m.key == key) return &m;
  return nullptr;
}

// The parts of the clipped image that are blended: the frame around a filled middle, or the
// whole inked rectangle.
struct BlendParts {
  Rect parts[4];
  int count = 0;
  std::size_t total = 0;
};

BlendParts blend_parts(const CachedShape& shape, int dx, int dy, const Rect& clip, const Rect& ink, bool split) {
  BlendParts b;
  Rect frame[4] = {intersect(clip, ink)};
  int n = 1;
  if (split) {
    split_frame(shape, dx, dy, clip, frame);
    n = 4;
  }
  for (int i = 0; i < n; ++i) {
    const Rect r = intersect(frame[i], ink);
    if (r.empty()) continue;
    b.parts[b.count++] = r;
    b.total += area_of(r);
  }
  return b;
}

// Where the copy does not know what lies below the part's pixels that are not opaque: the
// pixels it never saw or lost, and those under marks.
struct Unknown {
  Rect lost, marked;
};

// Blends the image over the kept rectangle of the copy into `out`, and tells where the copy did
// not know what lies below (those pixels of `out` are left to be blended again).
Unknown blend_over_copy(const ShapeImage& image, int dx, int dy, const KeptRect& kept, std::uint32_t* out) {
  Unknown u;
  const Rect& r = kept.rect;
  const int w = r.width();
  for (int y = r.y0; y < r.y1; ++y) {
    const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(y - dy) * image.width + (r.x0 - dx);
    const std::uint32_t* words = kept.row(y);
    std::uint32_t* dst = out + static_cast<std::size_t>(y - r.y0) * w;
    int lost0 = w, lost1 = -1, marked0 = w, marked1 = -1;
    for (int i = 0; i < w; ++i) {
      const std::uint32_t source = src[i];
      const std::uint32_t a = source >> 24;
      if (a == 255) {
        dst[i] = source & 0xffffff;
        continue;
      }
      const std::uint32_t below = words[i];
      if (word_known(below)) {
        dst[i] = a == 0 ? below : blend(source, below, a);
      } else if (word_marked(below)) {
        marked0 = std::min(marked0, i);
        marked1 = i;
      } else {
        lost0 = std::min(lost0, i);
        lost1 = i;
      }
    }
    if (lost1 >= 0) u.lost = bounding(u.lost, {r.x0 + lost0, y, r.x0 + lost1 + 1, y + 1});
    if (marked1 >= 0) u.marked = bounding(u.marked, {r.x0 + marked0, y, r.x0 + marked1 + 1, y + 1});
  }
  return u;
}

// A hash of what lies below the pixels that are not opaque: tokens where marks are, pixels elsewhere.
std::uint64_t below_hash(const KeptRect& kept, const ShapeImage& image, int dx, int dy, std::uint64_t h) {
  const Rect& r = kept.rect;
  for (int y = r.y0; y < r.y1; ++y) {
    const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(y - dy) * image.width + (r.x0 - dx);
    const std::uint32_t* words = kept.row(y);
    for (int i = 0; i < r.width(); ++i)
      if (src[i] >> 24 != 255) h = (h ^ words[i]) * 0x100000001b3ull;
  }
  return h;
}

// Reads `r` back into the copy; false when the read failed.
bool read_into_copy(Display* display, Drawable drawable, TrackedWindow& t, const Rect& r) {
  XImage* image = read_back(display, drawable, r);
  if (!image) return false;
  const ServerBack back = server_back(display, image);
  std::uint32_t* pixels = space_in(read_buffer, area_of(r));
  for (int y = 0; y < r.y1 - r.y0; ++y)
    for (int x = 0; x < r.x1 - r.x0; ++x) pixels[static_cast<std::size_t>(y) * (r.x1 - r.x0) + x] = back.at(x, y);
  XDestroyImage(image);
  note_pixels(t.copy, r, pixels);
  return true;
}

// The tracked window's way: what lies below comes from the copy; the server is asked only for
// what the copy does not know, and not even that when the same marks lay below last time.
Drawn draw_known(Display* display, Drawable drawable, GC gc, TrackedWindow& t, const CachedShape& shape,
                 const ShapeKey& key, int dx, int dy, const Rect& clip, const Rect& ink) {
  unsigned long foreground = 0;
  const bool split = shape.plan.split && !read_back_whole && solid_fill_gc(display, gc, foreground);
  const BlendParts b = blend_parts(shape, dx, dy, clip, ink, split);
  const ShapeImage& image = shape.image;
  // the table of kept rectangles full: start again, so that all four parts stay kept
  if (t.copy.kept.size() + 4 > kept_limit) reset_copy(t.copy, t.width, t.height);
  const KeptRect* kept[4] = {};
  Unknown unknown[4];
  bool lost = false, marked = false;
  std::uint32_t* space = composite_space(b.total);
  std::uint32_t* out = space;
  for (int i = 0; i < b.count; ++i) {
    kept[i] = &keep_rect(t.copy, b.parts[i]);
    unknown[i] = blend_over_copy(image, dx, dy, *kept[i], out);
    lost = lost || !unknown[i].lost.empty();
    marked = marked || !unknown[i].marked.empty();
    out += area_of(b.parts[i]);
  }

  // marks below: the result of the last time the same marks lay there, if it was this
  BlendMemo* memo = nullptr;
  std::uint64_t below = 1469598103934665603ull;
  if (marked && !lost) {
    for (int i = 0; i < b.count; ++i) below = below_hash(*kept[i], image, dx, dy, below);
    memo = find_memo(key, dx, dy, clip);
    if (memo && memo->below == below && memo->pixels.size() == b.total)
      std::copy(memo->pixels.begin(), memo->pixels.end(), space);
    else
      memo = nullptr;
  }
  // otherwise what the copy does not know is read back, and those parts blended again
  out = space;
  for (int i = 0; i < b.count && !memo; ++i) {
    const Rect ask = bounding(unknown[i].lost, unknown[i].marked);
    if (!ask.empty()) {
      if (!read_into_copy(display, drawable, t, ask)) {
        forget_rect(t.copy, clip);
        return draw_opaque(display, drawable, gc, key, dx, dy) ? Drawn::opaque : Drawn::declined;
      }
      blend_over_copy(image, dx, dy, *kept[i], out);
    }
    out += area_of(b.parts[i]);
  }

  out = space;
  for (int i = 0; i < b.count; ++i) {
    const Rect& r = b.parts[i];
    if (!put_rect(display, drawable, gc, out, r)) return Drawn::declined;
    note_pixels(t.copy, r, out);
    out += area_of(r);
  }
  if (split) {
    fill_bands(display, drawable, gc, shape, dx, dy, clip, foreground);
    ++split_count;
  }
  if (marked && !lost && !memo) {
    BlendMemo* slot = find_memo(key, dx, dy, clip);
    if (!slot) {
      slot = &memos.entries[memos.next];
      memos.next = (memos.next + 1) % memos.entries.size();
    }
    *slot = BlendMemo{key, dx, dy, clip, below, true, std::move(slot->pixels)};
    slot->pixels.assign(space, space + b.total);
  }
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
    drawn = draw_known(display, drawable, gc, *tracked, shape, key, dx, dy, clip, ink);
  } else {
    drawn = draw_from_server(display, drawable, gc, shape, key, dx, dy, clip, ink);
    // the copy did not see what was read
    if (tracked) forget_rect(tracked->copy, clip);
  }
  if (drawn == Drawn::blended)
    record_composited({drawable, clip.x0, clip.y0, clip.x1, clip.y1, x0, y0, x1, y1, key.radius});
  return drawn != Drawn::declined;
}

void clear_composited_areas(Display* display, Window window) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < composited.count; ++i) {
    const CompositedArea& area = composited.areas[i];
    if (area.drawable == window)
      clear_area(display, window, area);
    else
      composited.areas[kept++] = area;
  }
  composited.count = kept;
}

std::size_t shape_cache_size() { return shape_cache().entries.size(); }
void set_shape_read_back_whole(bool whole) { read_back_whole = whole; }
void set_shape_composite_from_server(bool on) { from_server = on; }
std::size_t shape_split_count() { return split_count; }
std::size_t shape_read_back_count() { return read_back_count; }
std::size_t shape_rasterise_count() { return shape_cache().rasterise_count; }
void clear_shape_cache() {
  shape_cache().entries.clear();
  memos = BlendMemos{};
}

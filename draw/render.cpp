// Drawing a rasterised shape into an X drawable. The core protocol has no alpha, so the
// covered pixels are read back, blended on the client and uploaded again; the shape images
// themselves are cached by everything that decides their pixels. A large shape's opaque middle
// needs no read-back: it is filled band by band, and only the frame around it is blended.
#include "draw/render.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "draw/raster.h"
#include "shell/display_close.h"
#include "shell/xerror.h"
#include "shell/theme.h"

namespace {

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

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

// Buffers reused from call to call, so a warm frame allocates nothing of its own.
std::vector<std::uint32_t> composite_buffer;

bool read_back_whole = false;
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
  for (std::size_t i = 0; i < composited.count; ++i)
    if (composited.areas[i] == area) return;
  if (composited.count == composited.areas.size()) return;
  forget_on_close(area.display, forget_display_shapes);
  composited.areas[composited.count++] = area;
}

void clear_rect(Display* display, Window window, int x0, int y0, int x1, int y1) {
  // a zero width or height would clear to the window's edge
  if (x0 >= x1 || y0 >= y1) return;
  XClearArea(display, window, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), False);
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

inline std::uint32_t blend(std::uint32_t source, std::uint32_t back, std::uint32_t a) {
  std::uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const std::uint32_t s = (source >> shift) & 0xff;
    const std::uint32_t b = (back >> shift) & 0xff;
    out |= ((s * a + b * (255 - a)) / 255) << shift;
  }
  return out;
}

// Blends w x h of the image's pixels from (sx, sy) over the read-back pixels from (bx, by) into
// `out`. Words: the read-back holds 32-bit pixels in our byte order, read without XGetPixel.
template <bool words>
void composite_rows(const ShapeImage& image, int sx, int sy, XImage* back, int bx, int by, int w, int h,
                    std::uint32_t* out) {
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(row + sy) * image.width + sx;
    const unsigned char* back_row = reinterpret_cast<const unsigned char*>(back->data) +
                                    static_cast<std::size_t>(row + by) * back->bytes_per_line + 4 * bx;
    std::uint32_t* dst = out + static_cast<std::size_t>(row) * w;
    for (int col = 0; col < w; ++col) {
      const std::uint32_t s = src[col];
      const std::uint32_t a = s >> 24;
      if (a == 255) {
        dst[col] = s & 0xffffff;
        continue;
      }
      const std::uint32_t b = words ? load_le32(back_row + 4 * col)
                                    : static_cast<std::uint32_t>(XGetPixel(back, bx + col, by + row));
      dst[col] = a == 0 ? b & 0xffffff : blend(s, b, a);
    }
  }
}

void composite(const ShapeImage& image, int sx, int sy, XImage* back, int bx, int by, int w, int h,
               std::uint32_t* out) {
  if (back->bits_per_pixel == 32 && back->byte_order == LSBFirst)
    composite_rows<true>(image, sx, sy, back, bx, by, w, h, out);
  else
    composite_rows<false>(image, sx, sy, back, bx, by, w, h, out);
}

// Wraps the program's pixels in an XImage for one upload; false when Xlib cannot make one.
bool put_pixels(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, int w, int h, int x,
                int y) {
  const int screen = DefaultScreen(display);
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

// One read-back; null when it failed (an unmapped window, or one reaching past the screen).
XImage* read_back(Display* display, Drawable drawable, const Rect& r) {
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

std::size_t area_of(const Rect& r) { return static_cast<std::size_t>(r.x1 - r.x0) * (r.y1 - r.y0); }

// Room for `size` composited pixels. Grown only: shrinking and growing again would clear it
// every time.
std::uint32_t* composite_space(std::size_t size) {
  if (composite_buffer.size() < size) composite_buffer.resize(size);
  return composite_buffer.data();
}

// Reads `r` back and blends the image, placed at (dx, dy), over its part `u` into `out`; false
// when the read failed. The read-back is freed at once, so that a large shape's reads never hold
// more than one of Xlib's buffers.
bool read_and_blend(Display* display, Drawable drawable, const ShapeImage& image, int dx, int dy, const Rect& r,
                    const Rect& u, std::uint32_t* out) {
  XImage* back = read_back(display, drawable, r);
  if (!back) return false;
  if (!u.empty())
    composite(image, u.x0 - dx, u.y0 - dy, back, u.x0 - r.x0, u.y0 - r.y0, u.x1 - u.x0, u.y1 - u.y0, out);
  XDestroyImage(back);
  return true;
}

bool put_rect(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const Rect& r) {
  return put_pixels(display, drawable, gc, pixels, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0);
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

enum class SplitResult { blended, read_failed, declined, not_split };

// The opaque middle filled band by band, the frame around it blended over four read-backs.
SplitResult draw_split(Display* display, Drawable drawable, GC gc, const CachedShape& shape, int dx, int dy,
                       const Rect& clip, const Rect& ink) {
  const ShapePlan& plan = shape.plan;
  const ShapeImage& image = shape.image;
  const int w = image.width;
  const int h = image.height;
  auto placed = [&](int x0, int y0, int x1, int y1) {
    return intersect({dx + x0, dy + y0, dx + x1, dy + y1}, clip);
  };
  const Rect frame[4] = {placed(0, 0, plan.x0, plan.y1), placed(plan.x0, plan.top, w, plan.y0),
                         placed(plan.x1, plan.y0, w, h), placed(0, plan.y1, plan.x1, plan.bottom)};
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
  for (const ColourBand& band : plan.bands) {
    const Rect r = placed(plan.x0, band.y0, plan.x1, band.y1);
    if (r.empty()) continue;
    XSetForeground(display, gc, band.pixel);
    XFillRectangle(display, drawable, gc, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                   static_cast<unsigned>(r.y1 - r.y0));
  }
  XSetForeground(display, gc, foreground);
  return SplitResult::blended;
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

  Window root = 0;
  int gx = 0, gy = 0;
  unsigned gw = 0, gh = 0, border_width = 0, depth = 0;
  if (!XGetGeometry(display, drawable, &root, &gx, &gy, &gw, &gh, &border_width, &depth)) return false;

  // clip to the drawable
  const int dx = x0 - image.margin;
  const int dy = y0 - image.margin;
  const Rect clip = intersect({dx, dy, dx + image.width, dy + image.height},
                              {0, 0, static_cast<int>(gw), static_cast<int>(gh)});
  if (clip.empty()) return true;
  const CompositedArea area{display, drawable, clip.x0, clip.y0, clip.x1, clip.y1, x0, y0, x1, y1, key.radius};
  // transparent pixels keep what lies below: blended, they would be uploaded unchanged
  const Rect ink = intersect(clip, {dx + shape.plan.ink.x0, dy + shape.plan.ink.y0, dx + shape.plan.ink.x1,
                                    dy + shape.plan.ink.y1});

  if (shape.plan.split && !read_back_whole) {
    switch (draw_split(display, drawable, gc, shape, dx, dy, clip, ink)) {
      case SplitResult::blended:
        ++split_count;
        record_composited(area);
        return true;
      case SplitResult::read_failed:
        return draw_opaque(display, drawable, gc, key, dx, dy);
      case SplitResult::declined:
        return false;
      case SplitResult::not_split:
        break;
    }
  }

  const Rect drawn = intersect(clip, ink);
  std::uint32_t* out = composite_space(drawn.empty() ? 0 : area_of(drawn));
  if (!read_and_blend(display, drawable, image, dx, dy, clip, drawn, out))
    return draw_opaque(display, drawable, gc, key, dx, dy);
  if (!drawn.empty() && !put_rect(display, drawable, gc, out, drawn)) return false;
  record_composited(area);
  return true;
}

void clear_composited_areas(Display* display, Window window) {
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

std::size_t shape_cache_size() { return shape_cache().entries.size(); }
void set_shape_read_back_whole(bool whole) { read_back_whole = whole; }
std::size_t shape_split_count() { return split_count; }
std::size_t shape_rasterise_count() { return shape_cache().rasterise_count; }
void clear_shape_cache() { shape_cache().entries.clear(); }

// Drawing a rasterised shape into an X drawable. The core protocol has no alpha, so the
// covered pixels are read back, blended on the client and uploaded again; the shape images
// themselves are cached by everything that decides their pixels.
#include "draw/render.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "draw/raster.h"
#include "draw/xerror.h"
#include "shell/theme.h"

namespace {

using ShapeCache = std::unordered_map<ShapeKey, ShapeImage, ShapeKeyHash>;

constexpr std::size_t shape_cache_limit = 1024;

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

void record_composited(const CompositedArea& area) {
  for (std::size_t i = 0; i < composited.count; ++i)
    if (composited.areas[i] == area) return;
  if (composited.count < composited.areas.size()) composited.areas[composited.count++] = area;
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

const ShapeImage& cached_image(const ShapeKey& key) {
  ShapeCacheState& cache = shape_cache();
  auto found = cache.entries.find(key);
  if (found != cache.entries.end()) return found->second;
  ShapeImage image = rasterise_argb(key);
  ++cache.rasterise_count;
  if (cache.entries.size() > shape_cache_limit) cache.entries.clear();
  return cache.entries.emplace(key, std::move(image)).first->second;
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

// Blends the image's pixels at (sx, sy) onwards over the read-back pixels into the buffer.
void composite(const ShapeImage& image, int sx, int sy, XImage* back, int w, int h, std::uint32_t* out) {
  const bool words = back->bits_per_pixel == 32 && back->byte_order == LSBFirst;
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(row + sy) * image.width + sx;
    const unsigned char* back_row =
        reinterpret_cast<const unsigned char*>(back->data) + static_cast<std::size_t>(row) * back->bytes_per_line;
    std::uint32_t* dst = out + static_cast<std::size_t>(row) * w;
    for (int col = 0; col < w; ++col) {
      const std::uint32_t s = src[col];
      const std::uint32_t a = s >> 24;
      if (a == 255) {
        dst[col] = s & 0xffffff;
        continue;
      }
      const std::uint32_t b =
          words ? load_le32(back_row + 4 * col) : static_cast<std::uint32_t>(XGetPixel(back, col, row));
      dst[col] = a == 0 ? b & 0xffffff : blend(s, b, a);
    }
  }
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
  const ShapeImage& image = cached_image(key);

  Window root = 0;
  int gx = 0, gy = 0;
  unsigned gw = 0, gh = 0, border_width = 0, depth = 0;
  if (!XGetGeometry(display, drawable, &root, &gx, &gy, &gw, &gh, &border_width, &depth)) return false;

  // clip to the drawable
  const int dx = x0 - image.margin;
  const int dy = y0 - image.margin;
  const int cx0 = std::max(dx, 0);
  const int cy0 = std::max(dy, 0);
  const int cx1 = std::min(static_cast<int>(gw), dx + image.width);
  const int cy1 = std::min(static_cast<int>(gh), dy + image.height);
  if (cx0 >= cx1 || cy0 >= cy1) return true;
  const int cw = cx1 - cx0;
  const int ch = cy1 - cy0;

  // an unmapped window, or one reaching past the screen, cannot be read back
  begin_x_error_trap(display);
  XImage* back = XGetImage(display, drawable, cx0, cy0, static_cast<unsigned>(cw), static_cast<unsigned>(ch),
                           AllPlanes, ZPixmap);
  const bool failed = end_x_error_trap(display);
  if (back && failed) {
    XDestroyImage(back);
    back = nullptr;
  }
  if (!back) {
    const ShapeImage opaque = rasterise_opaque(key);
    return put_pixels(display, drawable, gc, opaque.pixels.data(), opaque.width, opaque.height, dx, dy);
  }

  composite_buffer.resize(static_cast<std::size_t>(cw) * ch);
  composite(image, cx0 - dx, cy0 - dy, back, cw, ch, composite_buffer.data());
  XDestroyImage(back);
  if (!put_pixels(display, drawable, gc, composite_buffer.data(), cw, ch, cx0, cy0)) return false;
  record_composited({drawable, cx0, cy0, cx1, cy1, x0, y0, x1, y1, key.radius});
  return true;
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
std::size_t shape_rasterise_count() { return shape_cache().rasterise_count; }
void clear_shape_cache() { shape_cache().entries.clear(); }

// Pixels between the program and the server: a shape image blended over what lies below,
// uploads in the visual's channel layout and read-backs. Pixels on the client are 0xRRGGBB.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/raster.h"
#include "draw/window_copy.h"
#include "shell/byte_order.h"
#include "shell/pixel_format.h"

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

// A shape image's pixel, its alpha in the top byte, over the 0xRRGGBB pixel below it.
inline std::uint32_t over(std::uint32_t source, std::uint32_t below) {
  const std::uint32_t a = source >> 24;
  return a == 0 ? below : blend(source, below, a);
}

inline bool is_opaque(std::uint32_t source) { return source >> 24 == 255; }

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
      // what lies below an opaque pixel is not needed, nor read
      const std::uint32_t s = src[col];
      dst[col] = is_opaque(s) ? s & 0xffffff : over(s, back.at(bx + col, by + row));
    }
  }
}

// Buffers
// Room for `size` pixels in `buffer`, grown only.
std::uint32_t* space_in(std::vector<std::uint32_t>& buffer, std::size_t size);
// The shared buffer of blended pixels, reused from call to call.
std::uint32_t* composite_space(std::size_t size);

// Requests; false (or null) when Xlib or the server refused
bool put_pixels(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, int w, int h, int x,
                int y);
bool put_rect(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const PixelRect& r);
// The same as fills where the pixels hold runs of one colour and images elsewhere
// (draw/upload_plan.h); the GC must fill solid, and its foreground is put back to `foreground`.
bool put_planned(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const PixelRect& r,
                 unsigned long foreground);
// One read-back, its X error trapped; null when it failed. Of the tracked window reaching past
// the screen's edge, the part on the screen is read and the rest holds its background.
XImage* read_back(Display* display, Drawable drawable, const PixelRect& r);
ServerBack server_back(Display* display, XImage* image);
// Reads `r` back and blends the image, placed at (dx, dy), over its part `u` into `out`.
bool read_and_blend(Display* display, Drawable drawable, const ShapeImage& image, int dx, int dy,
                    const PixelRect& r, const PixelRect& u, std::uint32_t* out);
// The key's image over its own background, whole, at (dx, dy): where a read-back failed.
bool draw_opaque(Display* display, Drawable drawable, GC gc, const ShapeKey& key, int dx, int dy);
// The GC's foreground, and whether it fills with it (not tiled or stippled).
bool solid_fill_gc(Display* display, GC gc, unsigned long& foreground);

// For the renderer's testing hook (draw/render_testing.h)
std::size_t read_back_requests();
std::size_t upload_requests();  // images put

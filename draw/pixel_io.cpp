// Uploads, read-backs and the buffers they share.
#include "draw/pixel_io.h"

#include <algorithm>
#include <cstdlib>

#include "draw/tracked_window.h"
#include "draw/upload_plan.h"
#include "shell/xerror.h"

namespace {

std::vector<std::uint32_t> composite_buffer;
std::size_t read_back_count = 0;
std::size_t upload_count = 0;

}  // namespace


// Grown only: shrinking and growing again would clear it every time.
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
  ++upload_count;
  XPutImage(display, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  image->data = nullptr;  // the buffer is ours
  XDestroyImage(image);
  return true;
}

bool put_rect(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const PixelRect& r) {
  return put_pixels(display, drawable, gc, pixels, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0);
}

bool put_planned(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const PixelRect& r,
                 unsigned long foreground) {
  static UploadPlan plan;
  static std::vector<std::uint32_t> block;
  plan_upload(pixels, r, plan);
  const std::size_t stride = static_cast<std::size_t>(r.width());
  for (const PixelRect& p : plan.images) {
    std::uint32_t* out = space_in(block, area_of(p));
    for (int y = p.y0; y < p.y1; ++y)
      std::copy_n(pixels + static_cast<std::size_t>(y - r.y0) * stride + (p.x0 - r.x0), p.width(),
                  out + static_cast<std::size_t>(y - p.y0) * p.width());
    if (!put_rect(display, drawable, gc, out, p)) return false;
  }
  const PixelFormat format = screen_pixel_format(display);
  for (const PlannedFill& f : plan.fills) {
    XSetForeground(display, gc, from_rgb24(format, f.rgb));
    XFillRectangle(display, drawable, gc, f.rect.x0, f.rect.y0, static_cast<unsigned>(f.rect.width()),
                   static_cast<unsigned>(f.rect.height()));
  }
  XSetForeground(display, gc, foreground);
  return true;
}

namespace {

// One XGetImage, its X error trapped; null when it failed.
XImage* get_image(Display* display, Drawable drawable, const PixelRect& r) {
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

// A read of the tracked window that reaches past the screen's edge fails whole. What lies past
// the edge the server keeps nowhere (it sends an exposure when that part shows), so the part on
// the screen is read into an image of `r` that holds the window's background elsewhere.
XImage* read_on_screen(Display* display, TrackedWindow& t, const PixelRect& r) {
  const PixelRect on_screen = on_screen_part(t);
  const PixelRect part = intersect(r, on_screen);
  if (on_screen.empty() || part == r) return nullptr;
  XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                               static_cast<unsigned>(t.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), 32, 0);
  if (!image) return nullptr;
  image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * r.height()));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  const unsigned long background = from_rgb24(t.format, t.background);
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) XPutPixel(image, x, y, background);
  if (part.empty()) return image;
  ++read_back_count;
  begin_x_error_trap(display);
  const XImage* read = XGetSubImage(display, t.window, part.x0, part.y0, static_cast<unsigned>(part.width()),
                                    static_cast<unsigned>(part.height()), AllPlanes, ZPixmap, image,
                                    part.x0 - r.x0, part.y0 - r.y0);
  if (end_x_error_trap(display) || !read) {
    XDestroyImage(image);
    // the window moved since its position was last told: ask next time
    t.placed = false;
    return nullptr;
  }
  return image;
}

}  // namespace

// One read-back; null when it failed (an unmapped window, or one reaching past the screen that
// is not the tracked window).
XImage* read_back(Display* display, Drawable drawable, const PixelRect& r) {
  if (XImage* back = get_image(display, drawable, r)) return back;
  TrackedWindow* t = tracked_window(display, drawable);
  if (!t || t->map == MapState::hidden) return nullptr;
  return read_on_screen(display, *t, r);
}

ServerBack server_back(Display* display, XImage* image) {
  return {image, screen_pixel_format(display), image->bits_per_pixel == 32 && image->byte_order == LSBFirst};
}

// Reads `r` back and blends the image, placed at (dx, dy), over its part `u` into `out`; false
// when the read failed. The read-back is freed at once, so that a large shape's reads never hold
// more than one of Xlib's buffers.
bool read_and_blend(Display* display, Drawable drawable, const ShapeImage& image, int dx, int dy,
                    const PixelRect& r, const PixelRect& u, std::uint32_t* out) {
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

std::size_t read_back_requests() { return read_back_count; }
std::size_t upload_requests() { return upload_count; }

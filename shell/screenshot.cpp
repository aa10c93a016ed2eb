// Window capture: settle, take a picture (the frame drawn into a pixmap, or the window read
// back), retry a solid black one, write the PNG.
#include "shell/screenshot.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstdint>
#include <unistd.h>
#include <vector>

#include "shell/pixel_format.h"
#include "shell/png.h"
#include "shell/xerror.h"

namespace {

constexpr int capture_attempts = 3;
constexpr useconds_t settle_pause_us = 300000;

// The image's channels; without a mask for each, its values read as 0xRRGGBB.
PixelFormat image_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask) {
  if (red_mask == 0 || green_mask == 0 || blue_mask == 0) return PixelFormat{};
  return pixel_format(red_mask, green_mask, blue_mask);
}

// Through the shared layout, which reads a channel wider than 8 bits by its top 8, the inverse
// of the server widening an allocated 8-bit colour: the same bytes as a depth-24 capture.
void scale_pixel(unsigned long pixel, const PixelFormat& format, unsigned char* rgb) {
  const std::uint32_t value = to_rgb24(format, pixel);
  rgb[0] = static_cast<unsigned char>(value >> 16);
  rgb[1] = static_cast<unsigned char>(value >> 8);
  rgb[2] = static_cast<unsigned char>(value);
}

// How the window's pixel values become colours: through the visual's channel masks, or, for
// a visual whose pixels are colormap indexes (PseudoColor, GrayScale, StaticColor and
// StaticGray), through the colormap.
struct PixelLayout {
  bool indexed = false;
  Colormap colormap = None;
  Visual* visual = nullptr;
};

PixelLayout layout_of(Display* display, const XWindowAttributes* attributes) {
  Visual* visual = attributes ? attributes->visual : DefaultVisual(display, DefaultScreen(display));
  PixelLayout layout;
  layout.visual = visual;
  layout.indexed = visual && visual->c_class != TrueColor && visual->c_class != DirectColor;
  layout.colormap = attributes && attributes->colormap != None ? attributes->colormap
                                                                : DefaultColormap(display, DefaultScreen(display));
  return layout;
}

constexpr std::size_t colours_per_query = 1024;

// The colours of the distinct pixel values, looked up in batches: `pixels` sorted and unique,
// three bytes per entry of `rgb`. False when the server refused a lookup.
bool query_colours(Display* display, Colormap colormap, const std::vector<unsigned long>& pixels,
                   std::vector<unsigned char>& rgb) {
  rgb.assign(pixels.size() * 3, 0);
  std::vector<XColor> batch;
  for (std::size_t first = 0; first < pixels.size(); first += colours_per_query) {
    const std::size_t count = std::min(colours_per_query, pixels.size() - first);
    batch.assign(count, XColor{});
    for (std::size_t i = 0; i < count; ++i) batch[i].pixel = pixels[first + i];
    begin_x_error_trap(display);
    XQueryColors(display, colormap, batch.data(), static_cast<int>(count));
    if (end_x_error_trap(display)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      unsigned char* out = &rgb[(first + i) * 3];
      out[0] = static_cast<unsigned char>(batch[i].red >> 8);
      out[1] = static_cast<unsigned char>(batch[i].green >> 8);
      out[2] = static_cast<unsigned char>(batch[i].blue >> 8);
    }
  }
  return true;
}

// Colormap indexes to colours, each distinct index asked of the server once.
bool read_indexed(Display* display, Colormap colormap, XImage* image, unsigned char* out) {
  std::vector<unsigned long> values(static_cast<std::size_t>(image->width) * image->height);
  std::size_t at = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) values[at++] = XGetPixel(image, x, y);
  std::vector<unsigned long> distinct = values;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<unsigned char> colours;
  if (!query_colours(display, colormap, distinct, colours)) return false;
  for (unsigned long value : values) {
    const std::size_t index = std::lower_bound(distinct.begin(), distinct.end(), value) - distinct.begin();
    std::copy_n(&colours[index * 3], 3, out);
    out += 3;
  }
  return true;
}

// 32-bit 0x00RRGGBB words in our byte order, the usual true-colour image: read as bytes,
// without XGetPixel's call per pixel.
bool plain_words(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
         pixel_format(image->red_mask, image->green_mask, image->blue_mask).plain;
}

void read_plain_words(const XImage* image, unsigned char* out) {
  for (int y = 0; y < image->height; ++y) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(image->data) +
                              static_cast<std::size_t>(y) * image->bytes_per_line;
    for (int x = 0; x < image->width; ++x, in += 4, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
}

// Fills `rgb` from the image; false when the colours could not be looked up.
bool read_image(Display* display, const PixelLayout& layout, XImage* image, std::vector<unsigned char>& rgb) {
  rgb.assign(static_cast<std::size_t>(image->width) * image->height * 3, 0);
  if (layout.indexed) return read_indexed(display, layout.colormap, image, rgb.data());
  if (plain_words(image)) {
    read_plain_words(image, rgb.data());
    return true;
  }
  const PixelFormat scale = image_format(image->red_mask, image->green_mask, image->blue_mask);
  unsigned char* out = rgb.data();
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x, out += 3) scale_pixel(XGetPixel(image, x, y), scale, out);
  return true;
}

bool all_zero(const std::vector<unsigned char>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

// The picture in a read image, which it frees.
bool picture_of(Display* display, const PixelLayout& layout, XImage* image, Picture& picture, std::string& error) {
  // a pixmap has no visual, and Xlib gives its image no channel masks: they are the window's
  if (image->red_mask == 0 && image->green_mask == 0 && image->blue_mask == 0 && layout.visual) {
    image->red_mask = layout.visual->red_mask;
    image->green_mask = layout.visual->green_mask;
    image->blue_mask = layout.visual->blue_mask;
  }
  picture.width = image->width;
  picture.height = image->height;
  const bool read = read_image(display, layout, image, picture.rgb);
  XDestroyImage(image);
  if (!read) error = "cannot read the colormap";
  return read;
}

// `drawable` from its origin, width x height.
bool read_picture(Display* display, Drawable drawable, const PixelLayout& layout, int width, int height,
                  Picture& picture, std::string& error) {
  begin_x_error_trap(display);
  XImage* image = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
  end_x_error_trap(display);
  if (!image) {
    error = "XGetImage failed";
    return false;
  }
  return picture_of(display, layout, image, picture, error);
}

// The frame drawn into a pixmap of the window's size; a refused pixmap reads the window.
bool draw_own_picture(Display* display, Window window, const FrameDrawer& draw_frame, Picture& picture,
                      std::string& error) {
  XWindowAttributes attributes;
  begin_x_error_trap(display);
  const Status have_attributes = XGetWindowAttributes(display, window, &attributes);
  end_x_error_trap(display);
  if (!have_attributes) {
    error = "XGetImage failed";
    return false;
  }
  const PixelLayout layout = layout_of(display, &attributes);
  const int width = attributes.width;
  const int height = attributes.height;
  // a server short of memory refuses it (BadAlloc), which only the round trip tells
  begin_x_error_trap(display);
  const Pixmap target = XCreatePixmap(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      static_cast<unsigned>(attributes.depth));
  XSync(display, False);
  if (end_x_error_trap(display)) return read_picture(display, window, layout, width, height, picture, error);
  draw_frame(target, width, height);
  const bool read = read_picture(display, target, layout, width, height, picture, error);
  XFreePixmap(display, target);
  return read;
}

}  // namespace

void pixel_to_rgb(unsigned long pixel, unsigned long red_mask, unsigned long green_mask,
                  unsigned long blue_mask, unsigned char* rgb) {
  scale_pixel(pixel, image_format(red_mask, green_mask, blue_mask), rgb);
}

bool take_own_picture(Display* display, Window window, const FrameDrawer& draw_frame, Picture& picture,
                      std::string& error) {
  // the error traps are the process's, and the frame goes out whole
  XLockDisplay(display);
  const bool taken = draw_own_picture(display, window, draw_frame, picture, error);
  XUnlockDisplay(display);
  return taken;
}

bool capture_png(Display* display, const PictureTaker& take, const std::string& path, std::string& error) {
  Picture picture;
  bool black = true;
  for (int attempt = 0; attempt < capture_attempts && black; ++attempt) {
    XSync(display, False);
    usleep(settle_pause_us);
    if (!take(picture, error)) return false;
    black = all_zero(picture.rgb);
  }
  if (black) {
    error = "screenshot is solid black after retries";
    return false;
  }
  return write_png_rgb(path, picture.width, picture.height, picture.rgb, error);
}

bool capture_window_png(Display* display, Window window, int width, int height, const std::string& path,
                        std::string& error) {
  XWindowAttributes attributes;
  begin_x_error_trap(display);
  Status have_attributes = XGetWindowAttributes(display, window, &attributes);
  end_x_error_trap(display);
  if (have_attributes) {
    width = attributes.width;
    height = attributes.height;
  }
  const PixelLayout layout = layout_of(display, have_attributes ? &attributes : nullptr);
  return capture_png(
      display,
      [&](Picture& picture, std::string& taken_error) {
        return read_picture(display, window, layout, width, height, picture, taken_error);
      },
      path, error);
}

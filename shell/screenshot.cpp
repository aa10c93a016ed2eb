// Window capture: settle, read back, retry a solid black image, write the PNG.
#include "shell/screenshot.h"

#include <X11/Xutil.h>
#include <unistd.h>
#include <vector>

#include "shell/png.h"
#include "shell/xerror.h"

namespace {

constexpr int capture_attempts = 3;
constexpr useconds_t settle_pause_us = 300000;

int lowest_bit(unsigned long mask) {
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

unsigned char scale_channel(unsigned long pixel, unsigned long mask) {
  unsigned long bits = mask >> lowest_bit(mask);
  unsigned long value = (pixel & mask) >> lowest_bit(mask);
  return static_cast<unsigned char>((value * 255 + bits / 2) / bits);
}

// Fills `rgb` from the image; true when every channel byte is zero.
bool read_image(XImage* image, std::vector<unsigned char>& rgb) {
  rgb.assign(static_cast<std::size_t>(image->width) * image->height * 3, 0);
  unsigned char any = 0;
  unsigned char* out = rgb.data();
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x, out += 3) {
      pixel_to_rgb(XGetPixel(image, x, y), image->red_mask, image->green_mask, image->blue_mask, out);
      any |= out[0] | out[1] | out[2];
    }
  return any == 0;
}

}  // namespace

void pixel_to_rgb(unsigned long pixel, unsigned long red_mask, unsigned long green_mask,
                  unsigned long blue_mask, unsigned char* rgb) {
  if (red_mask == 0 || green_mask == 0 || blue_mask == 0) {
    rgb[0] = static_cast<unsigned char>(pixel >> 16);
    rgb[1] = static_cast<unsigned char>(pixel >> 8);
    rgb[2] = static_cast<unsigned char>(pixel);
    return;
  }
  rgb[0] = scale_channel(pixel, red_mask);
  rgb[1] = scale_channel(pixel, green_mask);
  rgb[2] = scale_channel(pixel, blue_mask);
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
  std::vector<unsigned char> rgb;
  bool black = true;
  for (int attempt = 0; attempt < capture_attempts && black; ++attempt) {
    XSync(display, False);
    usleep(settle_pause_us);
    begin_x_error_trap(display);
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    end_x_error_trap(display);
    if (!image) {
      error = "XGetImage failed";
      return false;
    }
    black = read_image(image, rgb);
    XDestroyImage(image);
  }
  if (black) {
    error = "screenshot is solid black after retries";
    return false;
  }
  return write_png_rgb(path, width, height, rgb, error);
}

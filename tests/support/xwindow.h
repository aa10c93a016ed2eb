// Small Xlib helpers for tests that read windows back.
#pragma once
#include <X11/Xlib.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Opens the display named by DISPLAY (the shared Xvfb when none is set yet).
Display* open_test_display();

// The first top-level window whose WM_NAME equals `title`, waiting up to `timeout`; 0 if none.
Window find_window_by_name(Display* display, const std::string& title, std::chrono::milliseconds timeout);

// Whether `w` carries the property `name` (an atom nobody interned is on no window).
bool has_property(Display* display, Window w, const char* name);

// Pixel value 0xRRGGBB at (x, y) of a window, or all pixels of a rectangle, row-major.
unsigned long read_pixel(Display* display, Drawable drawable, int x, int y);
std::vector<unsigned long> read_pixels(Display* display, Drawable drawable, int x, int y, int w, int h);

// An unmanaged window of the test's own over the rectangle (x, y, w, h) of `window`, raised and
// mapped (the server has done it on return), in 0xff00ff, a colour no frame draws. The caller
// destroys it.
Window map_cover(Display* display, Window window, int x, int y, int w, int h);

using Pixels = std::vector<unsigned long>;
// What the rectangle of the window shows once it stops changing (two reads 300 ms apart agree)
// and `ready` holds; a test failure when that takes more than 20 s.
Pixels settled_pixels(Display* display, Window window, int x, int y, int w, int h,
                      const std::function<bool(const Pixels&)>& ready = nullptr);
// Empty when two pictures of rows `width` pixels wide are equal, else how many pixels differ
// and where the first is.
std::string pixel_differences(const Pixels& want, const Pixels& got, int width);

constexpr unsigned long pack_rgb(int r, int g, int b) {
  return (static_cast<unsigned long>(r & 0xff) << 16) | (static_cast<unsigned long>(g & 0xff) << 8) |
         static_cast<unsigned long>(b & 0xff);
}

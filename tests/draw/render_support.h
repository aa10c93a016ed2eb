// Shared pieces of the shape and renderer tests on Xvfb: the rounded look of a dark theme,
// a mapped window in a known background and a style with RGB colours.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "draw/colour.h"
#include "draw/style.h"
#include "shell/theme.h"
#include "support/process.h"

inline void rounded_look_on() {
  unsetenv("PANELKIT_ROUNDED");
  set_current_theme(find_theme("github-dark"));
  apply_theme_style(current_theme());
}

inline void rounded_look_off() {
  reset_rounded_look();
  set_current_theme(nullptr);
  unsetenv("PANELKIT_ROUNDED");
}

// A top-level window in the given background; when mapped, returned once it is viewable.
inline Window make_window(Display* display, int x, int y, int w, int h, unsigned long background,
                          bool map = true) {
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                            static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, background);
  if (!map) return window;
  XMapWindow(display, window);
  wait_until(std::chrono::seconds(5), [&] {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
  });
  return window;
}

// The "default" style of the dark theme: surface fill, foreground outline, radius 6.
inline Style rgb_style(Display* display, int line_width = 1) {
  const int screen = DefaultScreen(display);
  Style style;
  style.fill_rgb = {22, 27, 34};
  style.shade_rgb = {48, 54, 61};
  style.line_rgb = {230, 237, 243};
  style.text_rgb = {230, 237, 243};
  style.fill_pixel = alloc_rgb(display, screen, style.fill_rgb);
  style.shade_pixel = alloc_rgb(display, screen, style.shade_rgb);
  style.line_pixel = alloc_rgb(display, screen, style.line_rgb);
  style.text_pixel = alloc_rgb(display, screen, style.text_rgb);
  style.has_rgb = true;
  style.radius = 6;
  style.line_width = line_width;
  style.name = "default";
  return style;
}

// Raw pixel values of a rectangle (no channel layout assumed).
inline std::vector<unsigned long> raw_pixels(Display* display, Drawable drawable, int x, int y, int w, int h) {
  std::vector<unsigned long> out;
  XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
  if (!image) return out;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) out.push_back(XGetPixel(image, col, row));
  XDestroyImage(image);
  return out;
}

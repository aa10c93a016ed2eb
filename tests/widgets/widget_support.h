// Shared fixtures of the widget tests: the rounded look switched on for one scope, and a
// mapped window on the private Xvfb with the start-up styles to draw and read back.
#pragma once
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include <X11/Xlib.h>
#include <cstdlib>

#include "draw/style.h"
#include "shell/theme.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

// The rounded look of a dark theme for the lifetime of the object; unthemed again afterwards.
struct RoundedMode {
  RoundedMode() {
    unsetenv("PANELKIT_ROUNDED");
    set_current_theme(find_theme("github-dark"));
    apply_theme_style(current_theme());
  }
  ~RoundedMode() {
    set_current_theme(nullptr);
    reset_rounded_look();
  }
};

// A white 400x200 window, mapped, with "default" and "dark" in its style table.
class WidgetWindow : public testing::Test {
 public:
  void SetUp() override {
    shared_xvfb();  // never the caller's display
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 400, 200, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    gc = DefaultGC(display, screen);
    table.display = display;
    table.window = window;
    table.screen = screen;
    table.gc = gc;
    add_startup_styles(table);
    ASSERT_FALSE(table.styles.empty());
  }
  void TearDown() override {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  unsigned long pixel(int x, int y) { return read_pixel(display, window, x, y); }
  // Pixels of the rectangle [x0, x1) by [y0, y1) equal to the colour.
  int count(int x0, int y0, int x1, int y1, unsigned long colour) {
    int n = 0;
    for (unsigned long p : read_pixels(display, window, x0, y0, x1 - x0, y1 - y0)) n += p == colour;
    return n;
  }
  // Pixels outside the rectangle [x0, x1] by [y0, y1] (far edges included) that are no longer
  // the window's white.
  int drawn_outside(int x0, int y0, int x1, int y1) {
    const std::vector<unsigned long> all = read_pixels(display, window, 0, 0, 400, 200);
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 400; ++x)
        n += (x < x0 || x > x1 || y < y0 || y > y1) && all[y * 400 + x] != pack_rgb(255, 255, 255);
    return n;
  }
  void clear() {
    XClearWindow(display, window);
    XSync(display, False);
  }

  Display* display = nullptr;
  int screen = 0;
  Window window = 0;
  GC gc = nullptr;
  StyleTable table;
};

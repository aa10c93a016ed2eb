// Shapes on a 30-bit screen (ten bits per channel) must look as on a 24-bit one: the same
// picture once each pixel is read through its visual's channel masks, over read-backs and over
// the tracked window's copy alike.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/render.h"
#include "draw/frame_list.h"
#include "draw/tracked_window.h"
#include "shell/pixel_format.h"

#include "render_support.h"
#include "support/xvfb.h"

namespace {

constexpr int width = 400;
constexpr int height = 260;

// The shapes of a themed window: a panel, a header box beside another, a button.
void draw_shapes(Display* display, Window window) {
  GC gc = DefaultGC(display, DefaultScreen(display));
  const Rgb top{61, 66, 78}, bottom{44, 49, 61}, border{76, 86, 106};
  EXPECT_TRUE(render_shape(display, window, gc, 20, 20, 380, 150, 18, top, bottom, border, 1.0));
  EXPECT_TRUE(render_shape(display, window, gc, 22, 160, 182, 179, 8, top, bottom, border, 1.0));
  EXPECT_TRUE(render_shape(display, window, gc, 182, 160, 272, 179, 8, top, bottom, border, 1.0));
  EXPECT_TRUE(render_shape(display, window, gc, 100, 200, 200, 234, 8, {94, 129, 172}, {70, 100, 140},
                           border, 1.0));
}

// The window's pixels as 0xRRGGBB, each channel's top eight bits.
std::vector<std::uint32_t> rgb_pixels(Display* display, Window window) {
  XSync(display, False);
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  std::vector<std::uint32_t> out;
  if (!image) return out;
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  const PixelFormat format = pixel_format(visual->red_mask, visual->green_mask, visual->blue_mask);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(to_rgb24(format, XGetPixel(image, x, y)));
  XDestroyImage(image);
  return out;
}

void feed_events(Display* display) {
  XSync(display, False);
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    note_window_event(event);
  }
}

// The shapes drawn twice over a window in the look's background, the second time over what the
// first left; tracked: as the application's window, over the copy.
std::vector<std::uint32_t> picture(Display* display, bool tracked) {
  const unsigned long background = alloc_rgb(display, DefaultScreen(display), {46, 52, 64});
  const Window window = make_window(display, 0, 0, width, height, background, false);
  if (tracked) track_window(display, window, width, height, background);
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  XMapWindow(display, window);
  wait_until(std::chrono::seconds(5), [&] {
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
  });
  feed_events(display);
  draw_shapes(display, window);
  draw_shapes(display, window);
  std::vector<std::uint32_t> pixels = rgb_pixels(display, window);
  if (tracked) forget_tracked_window();
  XDestroyWindow(display, window);
  return pixels;
}

std::string first_difference(const std::vector<std::uint32_t>& want, const std::vector<std::uint32_t>& got) {
  if (want.size() != got.size() || want.empty()) return "sizes differ";
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i] != got[i])
      return "(" + std::to_string(i % width) + ", " + std::to_string(i / width) + "): " +
             std::to_string(want[i]) + " wanted, " + std::to_string(got[i]) + " drawn";
  return "";
}

TEST(RenderDepth, ThirtyBitScreenLooksLikeTwentyFour) {
  rounded_look_on();
  Xvfb deep;
  ASSERT_TRUE(start_xvfb(deep, "1280x1024x30"));
  Xvfb plain;
  ASSERT_TRUE(start_xvfb(plain, "1280x1024x24"));
  Display* d30 = XOpenDisplay(deep.name.c_str());
  Display* d24 = XOpenDisplay(plain.name.c_str());
  ASSERT_NE(d30, nullptr);
  ASSERT_NE(d24, nullptr);
  ASSERT_EQ(DefaultDepth(d30, DefaultScreen(d30)), 30);
  for (bool tracked : {false, true}) {
    SCOPED_TRACE(tracked ? "over the window's copy" : "over read-backs");
    const std::vector<std::uint32_t> want = picture(d24, tracked);
    EXPECT_EQ(first_difference(want, picture(d30, tracked)), "");
  }
  XCloseDisplay(d30);
  XCloseDisplay(d24);
  stop_xvfb(deep);
  stop_xvfb(plain);
  rounded_look_off();
}

}  // namespace

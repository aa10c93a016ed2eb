// The back buffer: one pixmap of the window's size, refreshed after every frame.
// Copies use the screen's default GC.
#include "draw/backbuffer.h"

#include <algorithm>

#include "draw/tracked_window.h"
#include "shell/display_close.h"
#include "shell/options.h"

namespace {

BackBuffer back;
// The display whose window the record describes. Its pixmap and window ids mean nothing on
// another connection, so the record starts afresh on another display or when this one closes.
Display* back_display = nullptr;

void forget_back_buffer(Display* display) {
  if (display != back_display) return;
  back = BackBuffer{};
  back_display = nullptr;
}

void adopt_display(Display* display) {
  if (display == back_display) return;
  back = BackBuffer{};
  back_display = display;
  forget_on_close(display, forget_back_buffer);
}

GC copy_gc(Display* display) { return DefaultGC(display, DefaultScreen(display)); }

// What the snapshot needs of the window: known for the tracked window, asked for any other.
struct WindowShape {
  int width = 0, height = 0, depth = 0;
  bool viewable = false;
};

bool window_shape(Display* display, Window window, WindowShape& shape) {
  const TrackedWindow* t = tracked_window(display, window);
  if (t && t->map != MapState::unknown) {
    shape = {t->width, t->height, t->depth, t->map == MapState::viewable};
    return true;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  shape = {attributes.width, attributes.height, attributes.depth, attributes.map_state == IsViewable};
  return true;
}

void copy_window_to_pixmap(Display* display, Window window) {
  // shapes copied from their pixmaps with exposures off; this copy's NoExpose ends the frame
  XSetGraphicsExposures(display, copy_gc(display), True);
  XCopyArea(display, window, back.pixmap, copy_gc(display), 0, 0, back.width, back.height, 0, 0);
  back.valid = true;
}

}  // namespace

void snapshot_frame(Display* display, Window window) {
  adopt_display(display);
  if (render_mode() == RenderMode::immediate || !back.exposed) return;
  WindowShape attributes;
  if (!window_shape(display, window, attributes) || !attributes.viewable) return;
  if (window != back.window) {
    back.valid = false;
    back.window = window;
  }
  if (back.pixmap) {
    if (back.width == attributes.width && back.height == attributes.height) {
      copy_window_to_pixmap(display, window);
      return;
    }
    XFreePixmap(display, back.pixmap);
  }
  back.pixmap = XCreatePixmap(display, window, attributes.width, attributes.height, attributes.depth);
  back.width = attributes.width;
  back.height = attributes.height;
  back.valid = false;
  copy_window_to_pixmap(display, window);
}

bool restore_exposed(Display* display, Window window, int x, int y, int width, int height) {
  adopt_display(display);
  back.exposed = true;
  RenderMode mode = render_mode();
  if (mode == RenderMode::immediate) return false;
  if (!back.valid || !back.pixmap || window != back.window) return false;
  WindowShape attributes;
  if (!window_shape(display, window, attributes)) return false;
  if (attributes.width != back.width || attributes.height != back.height) {
    back.valid = false;
    return false;
  }
  GC gc = copy_gc(display);
  if (mode == RenderMode::dirty && width > 0 && height > 0) {
    // clip the exposed rectangle to the pixmap
    int sx = std::max(x, 0), sy = std::max(y, 0);
    int ex = std::min(x + width, back.width), ey = std::min(y + height, back.height);
    if (sx < ex && sy < ey) XCopyArea(display, back.pixmap, window, gc, sx, sy, ex - sx, ey - sy, sx, sy);
  } else {
    XCopyArea(display, back.pixmap, window, gc, 0, 0, back.width, back.height, 0, 0);
  }
  XFlush(display);
  return true;
}

const BackBuffer& back_buffer() { return back; }

void reset_back_buffer() {
  back = BackBuffer{};
  back_display = nullptr;
}

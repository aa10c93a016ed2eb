// The back buffer: one pixmap of the window's size, refreshed after every frame.
// Copies use the screen's default GC.
#include "draw/backbuffer.h"

#include <algorithm>

#include "draw/tracked_window.h"
#include "shell/display_close.h"
#include "shell/options.h"
#include "shell/xerror.h"

namespace {

BackBuffer buffer;
// The pixmap in use and those freed while an error about them may be on its way.
PixmapWatch watch;
constexpr std::size_t watched_count = 4;
// The display whose window the record describes. Its pixmap and window ids mean nothing on
// another connection, so the record starts afresh on another display or when this one closes.
Display* back_display = nullptr;

void forget_back_buffer(Display* display) {
  if (display != back_display) return;
  buffer = BackBuffer{};
  back_display = nullptr;
}

void adopt_display(Display* display) {
  if (display == back_display) return;
  buffer = BackBuffer{};
  back_display = display;
  forget_on_close(display, forget_back_buffer);
}

// An error about the pixmap in use: the server refused it, and the window has no back buffer.
// The copies into it that were sent meanwhile failed too, and left nothing to trust.
void learn_refusal(const WatchedPixmap& w) {
  if (w.display != back_display || !buffer.pixmap || w.pixmap != buffer.pixmap) return;
  buffer.pixmap = 0;
  buffer.valid = false;
  buffer.refused = true;
  buffer.frames_refused = 0;
}

void learn_refusals() { take_refused_pixmaps(watch, learn_refusal); }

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

// What the server cannot copy (the window covered or off the screen there) it says afterwards
// with GraphicsExpose events that carry the copy's serial; until then nothing is distrusted.
void copy_window_to_pixmap(Display* display, Window window) {
  XLockDisplay(display);
  // shapes are copied from their pixmaps with exposures off; this copy's own say where it failed.
  // The GC's change goes out first, so that the serial taken is the copy's.
  XSetGraphicsExposures(display, copy_gc(display), True);
  XFlushGC(display, copy_gc(display));
  buffer.copy_serial = NextRequest(display);
  XCopyArea(display, window, buffer.pixmap, copy_gc(display), 0, 0, buffer.width, buffer.height, 0, 0);
  XUnlockDisplay(display);
  buffer.untrusted = Untrusted{};
  buffer.valid = true;
}

void distrust(const PixelRect& r) {
  Untrusted& u = buffer.untrusted;
  constexpr int size = sizeof u.rects / sizeof u.rects[0];
  if (u.count < size)
    u.rects[u.count++] = r;
  else
    u.rects[size - 1] = bounding(u.rects[size - 1], r);
}

bool touches_untrusted(const PixelRect& r) {
  for (int i = 0; i < buffer.untrusted.count; ++i)
    if (!intersect(r, buffer.untrusted.rects[i]).empty()) return true;
  return false;
}

}  // namespace

void snapshot_frame(Display* display, Window window) {
  adopt_display(display);
  learn_refusals();
  if (render_mode() == RenderMode::immediate || !buffer.exposed) return;
  WindowShape attributes;
  if (!window_shape(display, window, attributes) || !attributes.viewable) {
    // the frame just drawn is not in the buffer
    if (window == buffer.window) buffer.valid = false;
    return;
  }
  if (window != buffer.window) {
    buffer.valid = false;
    buffer.window = window;
  }
  if (buffer.pixmap) {
    if (buffer.width == attributes.width && buffer.height == attributes.height) {
      copy_window_to_pixmap(display, window);
      return;
    }
    XFreePixmap(display, buffer.pixmap);
    buffer.pixmap = 0;
  }
  // refused: asked again for a new size, or once the shortage may have passed
  if (buffer.refused && buffer.width == attributes.width && buffer.height == attributes.height &&
      ++buffer.frames_refused < back_buffer_retry_frames) {
    buffer.valid = false;
    return;
  }
  buffer.refused = false;
  // watched before another thread can read the answer
  XLockDisplay(display);
  const unsigned long create_serial = NextRequest(display);
  buffer.pixmap = XCreatePixmap(display, window, attributes.width, attributes.height, attributes.depth);
  watch_pixmap(watch, watched_count, display, buffer.pixmap, create_serial);
  XUnlockDisplay(display);
  buffer.width = attributes.width;
  buffer.height = attributes.height;
  buffer.valid = false;
  copy_window_to_pixmap(display, window);
}

bool restore_exposed(Display* display, Window window, int x, int y, int width, int height) {
  adopt_display(display);
  // an exposure that came after the pixmap's creation comes after the refusal of it too
  learn_refusals();
  buffer.exposed = true;
  RenderMode mode = render_mode();
  if (mode == RenderMode::immediate) return false;
  if (!buffer.valid || !buffer.pixmap || window != buffer.window) return false;
  WindowShape attributes;
  if (!window_shape(display, window, attributes)) return false;
  if (attributes.width != buffer.width || attributes.height != buffer.height) {
    buffer.valid = false;
    return false;
  }
  // an exposure of what the buffer does not hold is redrawn
  const PixelRect exposed = width > 0 && height > 0 ? PixelRect{x, y, x + width, y + height}
                                                    : PixelRect{0, 0, buffer.width, buffer.height};
  if (touches_untrusted(exposed)) return false;
  GC gc = copy_gc(display);
  if (mode == RenderMode::dirty && width > 0 && height > 0) {
    // clip the exposed rectangle to the pixmap
    int sx = std::max(x, 0), sy = std::max(y, 0);
    int ex = std::min(x + width, buffer.width), ey = std::min(y + height, buffer.height);
    if (sx < ex && sy < ey) XCopyArea(display, buffer.pixmap, window, gc, sx, sy, ex - sx, ey - sy, sx, sy);
  } else {
    XCopyArea(display, buffer.pixmap, window, gc, 0, 0, buffer.width, buffer.height, 0, 0);
  }
  XFlush(display);
  return true;
}

void note_back_buffer_event(const XEvent& event) {
  if (event.xany.display != back_display || !buffer.pixmap) return;
  if (event.type == GraphicsExpose) {
    const XGraphicsExposeEvent& e = event.xgraphicsexpose;
    // only the last copy's answer counts: it names every part that the pixmap lacks now
    if (e.drawable == buffer.pixmap && e.serial == buffer.copy_serial)
      distrust({e.x, e.y, e.x + e.width, e.y + e.height});
  } else if (event.type == Expose) {
    const XExposeEvent& e = event.xexpose;
    // exposed before the last copy was taken: the copy may hold what the server filled in
    // before the frame was drawn over it, and its own answer may not have come yet
    if (e.window == buffer.window && e.serial < buffer.copy_serial)
      distrust({e.x, e.y, e.x + e.width, e.y + e.height});
  }
}

const BackBuffer& back_buffer() { return buffer; }

void reset_back_buffer() {
  buffer = BackBuffer{};
  back_display = nullptr;
}

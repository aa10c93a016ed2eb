// The tracked window's record. The structure events that the window selects say all that the
// frame needs: a configure notification its size, map and unmap its state. Whatever the server
// repaints on its own (an exposure, the time the window was unmapped) is forgotten by the copy,
// unless the repaint came before the first drawing: a new window shows its background.
#include "draw/tracked_window.h"

#include "shell/display_close.h"

namespace {

TrackedWindow tracked;

// The window went with its connection, and its id comes back on the next one.
void forget_closed(Display* display) {
  if (display == tracked.display) tracked = TrackedWindow{};
}

void set_tracked_size(TrackedWindow& t, int width, int height) {
  t.width = width;
  t.height = height;
  reset_copy(t.copy, width, height);
}

// The outer corner (x, y) of a window with that border, on the root.
void place_on_root(TrackedWindow& t, int x, int y, int border) {
  t.root_x = x + border;
  t.root_y = y + border;
  t.placed = true;
}

}  // namespace

PixelFormat screen_pixel_format(Display* display) {
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  return pixel_format(visual->red_mask, visual->green_mask, visual->blue_mask);
}

void track_window(Display* display, Window window, int width, int height, unsigned long background) {
  tracked.display = display;
  tracked.window = window;
  forget_on_close(display, forget_closed);
  tracked.depth = DefaultDepth(display, DefaultScreen(display));
  tracked.map = MapState::unknown;
  tracked.format = screen_pixel_format(display);
  tracked.background = to_rgb24(tracked.format, background);
  tracked.drawn = false;
  set_tracked_size(tracked, width, height);
  start_blank(tracked.copy, tracked.background);
}

void note_drawn(TrackedWindow& t) {
  if (t.drawn) return;
  t.drawn = true;
  t.first_drawn = NextRequest(t.display) - 1;
}

void note_tracked_event(const XEvent& event) {
  if (!tracked.display || event.xany.window != tracked.window) return;
  switch (event.type) {
    case ConfigureNotify: {
      const XConfigureEvent& c = event.xconfigure;
      // the server's own say where the window lies in its parent, a frame of a window manager's
      // maybe; the manager's (sent by a client) where it lies on the root
      if (c.send_event || tracked.on_root)
        place_on_root(tracked, c.x, c.y, c.border_width);
      else
        tracked.placed = false;
      if (c.width != tracked.width || c.height != tracked.height) set_tracked_size(tracked, c.width, c.height);
      break;
    }
    case ReparentNotify:
      // the event does not give the border, so the next read past the screen's edge asks
      tracked.on_root = event.xreparent.parent == DefaultRootWindow(tracked.display);
      tracked.placed = false;
      break;
    case MapNotify:
      tracked.map = MapState::viewable;
      break;
    case UnmapNotify:
      // drawing into an unmapped window is lost
      tracked.map = MapState::hidden;
      reset_copy(tracked.copy, tracked.width, tracked.height);
      break;
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      // repainted before anything was drawn (the first map, drawn into after it): all that the
      // copy knows came later
      if (tracked.drawn && static_cast<long>(e.serial - tracked.first_drawn) < 0) break;
      note_exposed(tracked.copy, {e.x, e.y, e.x + e.width, e.y + e.height}, e.serial);
      break;
    }
    default:
      break;
  }
}

TrackedWindow* tracked_window(Display* display, Drawable drawable) {
  if (!display || display != tracked.display || drawable != tracked.window) return nullptr;
  return &tracked;
}

PixelRect on_screen_part(TrackedWindow& t) {
  if (!t.placed) {
    Window child = 0;
    if (!XTranslateCoordinates(t.display, t.window, DefaultRootWindow(t.display), 0, 0, &t.root_x, &t.root_y,
                               &child))
      return {};
    t.placed = true;
  }
  const int screen = DefaultScreen(t.display);
  const PixelRect root{-t.root_x, -t.root_y, DisplayWidth(t.display, screen) - t.root_x,
                       DisplayHeight(t.display, screen) - t.root_y};
  return intersect(root, {0, 0, t.width, t.height});
}

void forget_tracked_window() { tracked = TrackedWindow{}; }

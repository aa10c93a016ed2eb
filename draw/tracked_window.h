// The window a frame is drawn into, as its creation and its structure events describe it: size,
// depth, map state, background and the copy of its pixels where shapes blend. With it a frame
// asks the server nothing about the window; any other drawable is still asked.
#pragma once
#include <X11/Xlib.h>

#include "draw/window_copy.h"
#include "shell/pixel_format.h"

// Whether the window is viewable; unknown until its first map or unmap notification, when the
// server is asked instead.
enum class MapState { unknown, viewable, hidden };

struct TrackedWindow {
  Display* display = nullptr;
  Window window = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  MapState map = MapState::unknown;
  std::uint32_t background = 0;  // 0xRRGGBB of the pixel that XClearArea fills with
  PixelFormat format;
  WindowCopy copy;
  // the serial of the first request that drew into the window (at most), once there was one
  bool drawn = false;
  unsigned long first_drawn = 0;
  // where the window's origin lies on the root, once known: the server's configure
  // notifications give it while the root is the parent, a window manager's own ones whatever
  // the parent is
  bool on_root = true;
  bool placed = false;
  int root_x = 0, root_y = 0;
};

// The application's window, once created (not yet mapped); one window at a time. Until
// something is drawn into it, it shows its background wherever it shows at all.
void track_window(Display* display, Window window, int width, int height, unsigned long background);
// Drawing into the window: called after each noted drawing request (or just before it).
void note_drawn(TrackedWindow& t);
// Map, unmap, configure and expose events of the tracked window; others are ignored. The
// engine's own note_window_event (draw/frame_list.h) passes them on.
void note_tracked_event(const XEvent& event);
// The record of `drawable`, or null when it is not the tracked window.
TrackedWindow* tracked_window(Display* display, Drawable drawable);
// The part of the window that lies on the screen, in its own coordinates; asks the server
// where the window is only when its events have not said. Empty when that cannot be had.
PixelRect on_screen_part(TrackedWindow& t);
// Forgets the window; closing its display does so too.
void forget_tracked_window();

// The true-colour layout of the screen's default visual.
PixelFormat screen_pixel_format(Display* display);

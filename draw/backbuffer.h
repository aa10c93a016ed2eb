// Render modes' back buffer: the window's last finished frame kept in a pixmap, so that an
// Expose can be answered by a copy instead of a redraw.
#pragma once
#include <X11/Xlib.h>

#include "draw/window_copy.h"

// Parts of the pixmap that the last copy could not fill (the window was covered or off the
// screen there, as its GraphicsExpose events say), or that it may have taken while the window
// showed lost pixels; more than fit are bounded together.
struct Untrusted {
  PixelRect rects[8];
  int count = 0;
};

// Frames without a back buffer after the server refused one, before it is asked again (unless
// the window's size changes first).
constexpr int back_buffer_retry_frames = 64;

struct BackBuffer {
  Pixmap pixmap = 0;  // copy of the window's last finished frame
  int width = 0;
  int height = 0;
  bool valid = false;    // the pixmap holds a complete copy of the window
  bool exposed = false;  // at least one Expose has been seen
  Window window = 0;     // the window the pixmap was taken from
  unsigned long copy_serial = 0;  // the request that copied the window last
  Untrusted untrusted;
  // the server refused the pixmap of width x height, frames_refused frames ago: exposures are
  // redrawn meanwhile
  bool refused = false;
  int frames_refused = 0;
};

// End of every frame: copy the window into the back buffer (dirty and retained modes). Asking
// for the pixmap waits for nothing; a refusal is learnt of by the next snapshot or exposure.
void snapshot_frame(Display* display, Window window);
// One Expose: true when repaired from the back buffer, false when the caller must redraw.
bool restore_exposed(Display* display, Window window, int x, int y, int width, int height);
// Every event, before it is handled: the answers to the snapshot's copy and the window's
// exposures, which tell the buffer where it holds no finished frame.
void note_back_buffer_event(const XEvent& event);

// Test seams
const BackBuffer& back_buffer();
void reset_back_buffer();  // forget the buffer (its pixmap goes with its display)

// A trap for the X errors of one request that may legitimately fail (a read-back of a window
// that is not viewable or not fully on screen), so that Xlib's default handler does not end
// the process. Only one trap is active at a time; the caller holds the display.
#pragma once
#include <X11/Xlib.h>

void begin_x_error_trap(Display* display);
// Restores the previous handler; true when an error arrived since begin_x_error_trap.
bool end_x_error_trap(Display* display);

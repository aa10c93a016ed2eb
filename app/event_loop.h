// The program's only main loop: drain the X queue, dispatch, redraw, and tick after one idle
// second; and the input dispatch, which offers key, button and motion events to the widgets in
// a fixed order.
#pragma once
#include <X11/Xlib.h>

// True when a widget consumed the event (the loop then redraws; after a motion it always does).
bool dispatch_input(XEvent& event);

// Handles one event as the loop does; false when it was the close request.
bool handle_event(XEvent& event);

// Returns once the window manager asked to close the window; the display is closed by then.
void run_event_loop();

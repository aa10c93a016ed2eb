// Offers key, button and motion events to the widgets in a fixed order.
#pragma once
#include <X11/Xlib.h>

// True when a widget consumed the event (the loop then redraws; after a motion it always does).
bool dispatch_input(XEvent& event);

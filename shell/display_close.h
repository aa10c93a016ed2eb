// Forgetting what belongs to a display when it is closed. The toolkit's caches are keyed by the
// `Display*` (and by resource ids, which a new connection hands out again), and a display opened
// after another was closed often gets the same address: every cache that keeps something of a
// display registers a forget function here, and Xlib runs it inside XCloseDisplay, while the
// connection can still send requests.
#pragma once
#include <X11/Xlib.h>

using ForgetDisplay = void (*)(Display* display);

// Runs `forget` with the display when it is closed; registering a pair again adds nothing.
void forget_on_close(Display* display, ForgetDisplay forget);

// Test seams
int displays_watched();  // displays with at least one forget function still to run

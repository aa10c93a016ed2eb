// The program's only main loop: drain the X queue, dispatch, redraw, and tick after one idle second.
#pragma once

// Returns once the window manager asked to close the window; the display is closed by then.
void run_event_loop();

// hopmon's main window opened in-process on the benchmark's private Xvfb.
#pragma once
#include <X11/Xlib.h>
#include <string>

void wait_viewable(Display* display, Window window);

// Reads every event Xlib holds or can read now, as the event loop does between frames.
void drain_events(Display* display);

// One pointer motion at (x, y) as the event loop handles it: dispatched, one frame, then the
// events the frame brought back read (the NoExpose of the snapshot's copy), so that Xlib's queue
// does not count as frame memory.
void motion_frame(int x, int y);

// The example data loaded (its rounds and frames) with the console report kept off the
// benchmark's output, and the events those frames brought back read.
void show_example_data_quietly();

// A fresh main window in the given look (empty: unthemed) with the example data shown and the
// crosshair over the graph, exposed once (so that every frame ends with the retained mode's
// snapshot) and warm; `width` and `height` as --geometry gives them (0: the default size).
// Does nothing when that look is open already at that size.
void open_bench_window(const std::string& theme, int width = 0, int height = 0);

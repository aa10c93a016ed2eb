// Drawing a rasterised shape into an X drawable: cache, clip, composite over what lies below
// (known for the tracked window, read back for any other drawable), upload, or copy from the
// server what it holds already. The project's tests reach its switches and counts through
// draw/render_testing.h, which is not installed.
//
// The steps of a frame into the tracked window, and the file of each:
// 1. begin_frame (draw/frame_list): the server's answers about kept pixmaps are taken, and the
//    frame's list of operations starts.
// 2. clear_composited_areas (here) and the widgets' drawing: core requests through draw/paint,
//    shapes through render_shape here, which blends over the window's copy (draw/render_known,
//    draw/window_copy) or, where the server keeps the result, copies it (draw/stored_shapes).
//    Each drawing is noted in the copy and recorded as one operation; nothing is sent yet.
// 3. send_frame (draw/frame_list): the list (draw/frame_ops) is compared with the last frame's;
//    what changed or what the window lost is the damage (draw/damage), and draw/replay sends the
//    operations that touch it, clipped to it (draw/pixel_io puts the pixels).
// 4. XFlush, then snapshot_frame (draw/backbuffer).
#pragma once
#include <X11/Xlib.h>

#include "shell/rgb.h"

// True when drawn (or wholly outside the drawable); false when the caller must fall back.
// No background means the rounded look's background.
bool render_shape(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius,
                  const Rgb& top, const Rgb& bottom, const Rgb& border, double shadow_factor,
                  const Rgb* background = nullptr);

// Each composite blends over what the window showed; a frame starts by clearing, to the
// window background, the areas outside the opaque interiors that the previous frame composited
// into `window`, so that redrawing is idempotent. It also takes the server's answers about the
// shapes it keeps (draw/stored_shapes.h).
void clear_composited_areas(Display* display, Window window);

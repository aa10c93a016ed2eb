// The one walk from a frame to the wire. Every request the engine draws with reaches the
// server through here. Outside a frame, and for any drawable but the tracked window, it is
// sent at once. Inside a frame (begin_frame .. send_frame) each drawing into the tracked window
// is recorded as one operation with its GC state and a signature of everything that decides
// its pixels, while the window's copy notes it as drawn. send_frame compares the list with the
// last frame's: the bounds of every operation that is new, changed or gone, with what the
// window lost meanwhile (exposures, unmapping, a resize), are the damage, and every operation
// of the new frame that touches the damage is sent again, in order, clipped to it. The rest of
// the window shows the same frame already, and so does the window copy's record of it. Where the
// frame marks an overlay (mark_overlay), what lies below it is kept in the server once drawn the
// same way twice running, and the damage inside it is mended by copies from there.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

#include "draw/frame_ops.h"
#include "draw/stored_shapes.h"
#include "draw/tracked_window.h"
#include "draw/window_copy.h"

// Frames
void begin_frame(Display* display, Window window);
void send_frame(Display* display, Window window);
// Sends what the frame recorded so far, whole, and the rest of the frame as it is drawn: for a
// read-back, which must see the frame's drawing below it.
void send_recorded_now(Display* display);
// Every event of the window's connection, before it is handled: structure and exposures for
// the tracked window and for what the frames know it shows, answers for the stored shapes.
void note_window_event(const XEvent& event);

// Core-protocol drawing (draw/paint.h): one request, as draw/frame_ops.h records it
void draw_primitive(Display* display, Drawable drawable, GC gc, const Primitive& p);
// The GC's clip rectangle (paint_clip), or none: set now, or when the frame is sent.
void clip_gc(Display* display, GC gc, bool clipped, const PixelRect& r);

// What follows in the frame is drawn over what was drawn inside `area` before (a crosshair over a
// plot): once that has been drawn the same way twice running, the server keeps it in a pixmap
// (draw/stored_shapes.h), and a change of what follows is mended inside `area` by copies from it.
void mark_overlay(Display* display, Drawable drawable, const PixelRect& area);

// A composited shape's requests (draw/render_known.h), between begin_shape and end_shape
void begin_shape(Display* display, Drawable drawable, const PixelRect& bounds, std::uint64_t signature);
// `outcome` tells apart the ways a shape can end up drawn (blended, opaque after a failed read);
// it covered `opaque` whole.
void end_shape(Display* display, Drawable drawable, std::uint64_t outcome, const PixelRect& opaque);
// 0xRRGGBB pixels of `r`, row by row; with `fills`, runs of one colour go as fills and the GC's
// foreground is put back to `foreground`.
bool send_pixels(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels, const PixelRect& r,
                 bool fills, unsigned long foreground);
void send_fill(Display* display, Drawable drawable, GC gc, const PixelRect& r, unsigned long pixel);
void send_stored(Display* display, GC gc, StoredShape& s);
// The capture of a placement just drawn (draw/stored_shapes.h); inside a frame the placement is
// drawn whole for it.
void send_capture(Display* display, GC gc, StoredShape& s, int depth);

// Test seams (the reference path, every frame sent whole, is set through draw/render_testing.h)
struct FrameCounts {
  long ops = 0;        // operations recorded in the last frame sent
  long sent = 0;       // of them, sent again
  int damage_rects = 0;
  long damage_area = 0;
  bool underlay_copied = false;   // what lies below the overlay was copied from the server
  bool underlay_captured = false;
};
FrameCounts last_frame_counts();

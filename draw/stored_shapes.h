// Composited shapes kept in the server: a pixmap per placement (one shape at one place in the
// tracked window) holding what the window showed there after the shape was drawn, so that a
// later frame over the same pixels copies it (XCopyArea) instead of uploading it again. The
// frame list (draw/frame_list.h) keeps what lies below an overlay the same way, as a placement
// of the empty key told apart by a hash of what was drawn there. A
// pixmap is filled by a copy from the window and trusted only once the server has answered
// that copy with NoExpose: a GraphicsExpose (part of the window covered or off screen), an
// exposure of the window in between or an X error (the server refused the pixmap) leaves the
// placement to be uploaded. Nothing waits for the server: the answers arrive as events and
// errors, taken from Xlib's queue at the start of a frame or by the event loop. Bounded by
// stored_limit_bytes and stored_limit_count, and after a refusal by what the server held then,
// until the window's size changes or stored_retry_frames frames have passed; freed when the
// window's size changes, the shape cache is emptied and the display closes.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/raster.h"
#include "draw/window_copy.h"

constexpr std::size_t stored_limit_bytes = 4u << 20;
constexpr std::size_t stored_limit_count = 64;
constexpr int stored_retry_frames = 64;

enum class StoredState { empty, pending, ready };

struct StoredShape {
  Display* display = nullptr;
  Drawable window = 0;
  ShapeKey key;
  int dx = 0, dy = 0;
  PixelRect clip;
  PixelRect rect;          // what the pixmap holds, at the same place in the window
  PixelRect copies[5];     // the rectangles of it the shape draws
  int copy_count = 0;
  Pixmap pixmap = 0;
  std::size_t bytes = 0;   // held in the server
  StoredState state = StoredState::empty;
  bool refused = false;    // the server refused the pixmap: uploaded from now on
  unsigned long create_serial = 0, capture_serial = 0;
  std::uint64_t used = 0;  // when last drawn, for eviction
  std::vector<std::uint32_t> below;   // the window copy's words below its blended pixels
  std::vector<std::uint32_t> result;  // its blended pixels, for the window copy
};

// The placement's record, or null.
StoredShape* find_stored_shape(Display* display, Drawable window, const ShapeKey& key, int dx, int dy,
                               const PixelRect& clip);
// The placement's record, made when there is none (evicting the least recently drawn), with its
// rectangle and the parts it draws; null when every record waits for the server.
StoredShape* stored_shape_record(Display* display, Drawable window, const ShapeKey& key, int dx, int dy,
                                 const PixelRect& clip, const PixelRect& rect, const PixelRect* parts,
                                 int part_count);
// Draws a ready record into its window with `gc` (graphics exposures off).
void draw_stored(Display* display, GC gc, StoredShape& s);
// The record is drawn, by draw_stored or by copies of its pixmap sent later.
void stored_drawn(StoredShape& s);
// A frame starts: what it draws is not evicted until it is sent.
void begin_stored_frame();
void end_stored_frame();
// Fills the record's pixmap from the window, which has just been drawn (graphics exposures on).
void capture_stored(Display* display, GC gc, StoredShape& s, int depth);
// NoExpose and GraphicsExpose of the pixmaps, exposures of their window.
void note_stored_event(const XEvent& event);
// Takes the answers about the pixmaps that Xlib has queued (or can read without waiting),
// noting the exposures queued before them; for the start of a frame, so that it does not wait
// for the event loop to come to them.
void settle_stored_shapes(Display* display);
// Frees every record of the window (or of the display, with window 0).
void forget_stored_shapes(Display* display, Drawable window);
void forget_all_stored_shapes();

// Test seams
std::size_t stored_bytes();       // held in the server, every display
std::size_t most_stored_bytes();  // the most held at once since the last reset
void reset_most_stored_bytes();
std::size_t stored_count(Display* display);  // pixmaps held on the display
std::size_t stored_copy_count();  // shapes drawn from a pixmap
// Asks for pixmaps too large for any server, as a server out of memory refuses them; turning it
// off forgets the refusals.
void set_stored_oversize(bool on);

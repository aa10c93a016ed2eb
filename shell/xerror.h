// X errors of requests that may legitimately fail, kept from Xlib's default handler, which
// would end the process; every other error goes on to the handler that was in force.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

// A trap for the errors of one request that waits for its answer (a read-back of a window that
// is not viewable or not fully on screen). Only one trap is active at a time; the caller holds
// the display.
void begin_x_error_trap(Display* display);
// Restores the previous handler; true when an error arrived since begin_x_error_trap.
bool end_x_error_trap(Display* display);

// Pixmaps asked for without waiting for the answer, which may be a refusal (BadAlloc, as from a
// server short of memory). An owner watches the pixmaps it made lately; an error about one of
// them (its creation refused, or a later request naming it) is kept for the owner to take. The
// handler is installed with the first watch and runs on whichever thread reads the connection.
struct WatchedPixmap {
  Display* display = nullptr;
  Pixmap pixmap = 0;
  unsigned long create_serial = 0;  // the request that created it
};
struct PixmapWatch {
  std::vector<WatchedPixmap> made;     // the latest, the oldest replaced first
  std::size_t next = 0;
  std::vector<WatchedPixmap> refused;  // reserved whole, so that the handler does not allocate
};
// Watches `pixmap` (kept among the owner's latest `keep`), whose XCreatePixmap was request
// `create_serial`.
void watch_pixmap(PixmapWatch& watch, std::size_t keep, Display* display, Pixmap pixmap,
                  unsigned long create_serial);
// Calls `learn` on each pixmap an error came about since the last call (a pixmap may come more
// than once).
void take_refused_pixmaps(PixmapWatch& watch, void (*learn)(const WatchedPixmap&));

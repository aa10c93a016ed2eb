// The X error trap around one read-back, and the watch over pixmaps whose answers are not
// waited for. Errors of requests made before the trap began are not the trap's to swallow, nor
// errors about pixmaps nobody watches: they go on to the handler that was in force.
#include "shell/xerror.h"

#include <X11/Xproto.h>

#include <array>
#include <mutex>

namespace {

struct ErrorTrap {
  XErrorHandler previous = nullptr;
  Display* display = nullptr;
  unsigned long first_serial = 0;
  bool error_seen = false;
};

ErrorTrap error_trap;

int record_error(Display* display, XErrorEvent* event) {
  // serials wrap, so compare their difference
  const bool ours = display == error_trap.display &&
                    static_cast<long>(event->serial - error_trap.first_serial) >= 0;
  if (ours) {
    error_trap.error_seen = true;
    return 0;
  }
  return error_trap.previous ? error_trap.previous(display, event) : 0;
}

// Every owner's watch, under one lock: the handler may run on another thread than the owners.
struct Watches {
  std::mutex mutex;
  std::array<PixmapWatch*, 4> owners{};
  XErrorHandler previous = nullptr;
  bool installed = false;
};

Watches watches;

// Raised by the pixmap's creation, or naming it (a copy into it, its freeing).
bool about(const WatchedPixmap& w, Display* display, const XErrorEvent& e) {
  return w.pixmap && w.display == display &&
         (e.resourceid == w.pixmap || (e.serial == w.create_serial && e.request_code == X_CreatePixmap));
}

int watched_error(Display* display, XErrorEvent* e) {
  {
    std::lock_guard<std::mutex> lock(watches.mutex);
    for (PixmapWatch* watch : watches.owners) {
      if (!watch) continue;
      for (const WatchedPixmap& w : watch->made)
        if (about(w, display, *e)) {
          if (watch->refused.size() < watch->refused.capacity()) watch->refused.push_back(w);
          return 0;
        }
    }
  }
  return watches.previous ? watches.previous(display, e) : 0;
}

// Under the lock: the owner's first watch sizes its tables and makes the handler know of it.
void enrol(PixmapWatch& watch, std::size_t keep) {
  if (watch.made.size() == keep) return;
  watch.made.assign(keep, WatchedPixmap{});
  watch.next = 0;
  watch.refused.reserve(keep);
  bool known = false;
  for (PixmapWatch*& owner : watches.owners) known = known || owner == &watch;
  for (PixmapWatch*& owner : watches.owners)
    if (!known && !owner) {
      owner = &watch;
      known = true;
    }
  if (!watches.installed) {
    watches.previous = XSetErrorHandler(watched_error);
    watches.installed = true;
  }
}

}  // namespace

void begin_x_error_trap(Display* display) {
  error_trap.display = display;
  error_trap.first_serial = NextRequest(display);
  error_trap.error_seen = false;
  error_trap.previous = XSetErrorHandler(record_error);
}

bool end_x_error_trap(Display* display) {
  (void)display;
  // no XSync: the trapped request is a round trip, so its error has been handled already
  XSetErrorHandler(error_trap.previous);
  error_trap.previous = nullptr;
  error_trap.display = nullptr;
  return error_trap.error_seen;
}

void watch_pixmap(PixmapWatch& watch, std::size_t keep, Display* display, Pixmap pixmap,
                  unsigned long create_serial) {
  std::lock_guard<std::mutex> lock(watches.mutex);
  enrol(watch, keep);
  watch.made[watch.next] = {display, pixmap, create_serial};
  watch.next = (watch.next + 1) % watch.made.size();
}

void take_refused_pixmaps(PixmapWatch& watch, void (*learn)(const WatchedPixmap&)) {
  std::lock_guard<std::mutex> lock(watches.mutex);
  for (const WatchedPixmap& w : watch.refused) learn(w);
  watch.refused.clear();
}

// The X error trap around one read-back. Errors of requests made before the trap began are
// not ours to swallow: they go on to the handler that was in force.
#include "shell/xerror.h"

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

#include "app/event_loop.h"

#include <sys/select.h>

#include "app/dispatch.h"
#include "app/main_window.h"
#include "app/monitor.h"
#include "app/session.h"
#include "draw/backbuffer.h"
#include "draw/tracked_window.h"
#include "shell/worker.h"

namespace {

// Handles one event; false when it was the close request.
bool handle_event(Session& s, XEvent& event) {
  // the window's size, map state and lost pixels, so that frames need not ask
  note_window_event(event);
  switch (event.type) {
    case KeyPress:
    case ButtonPress:
    case ButtonRelease:
      if (dispatch_input(event)) redraw_frame();
      return true;
    case MotionNotify:
      dispatch_input(event);
      redraw_frame();
      return true;
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      if (!restore_exposed(s.display, s.window, e.x, e.y, e.width, e.height)) redraw_frame();
      return true;
    }
    case ClientMessage:
      return static_cast<Atom>(event.xclient.data.l[0]) != s.close_atom;
    default:
      return true;
  }
}

}  // namespace

void run_event_loop() {
  Session& s = session();
  const int fd = ConnectionNumber(s.display);
  for (;;) {
    // XPending also flushes; events Xlib has already read do not make the fd readable
    while (XPending(s.display)) {
      XEvent event;
      XNextEvent(s.display, &event);
      if (!handle_event(s, event)) {
        // the worker must not touch the display once it is closed
        quiesce_background_worker();
        XCloseDisplay(s.display);
        return;
      }
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout{1, 0};
    if (select(fd + 1, &readable, nullptr, nullptr, &timeout) == 0) tick();
  }
}

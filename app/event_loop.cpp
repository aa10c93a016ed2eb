// The event loop and the input dispatch: events are drained and handled one by one, key, button
// and motion events go to the widgets in the dispatch order, and an idle second runs the tick.
#include "app/event_loop.h"

#include <X11/Xutil.h>
#include <sys/select.h>

#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/watch.h"
#include "draw/backbuffer.h"
#include "draw/frame_list.h"
#include "draw/tracked_window.h"
#include "shell/selection.h"
#include "shell/worker.h"
#include "widgets/entry_selection.h"

namespace {

// The dispatch order, written once: the four buttons, then the entry, the graph and the host
// table. Offers the widgets to f in that order until one consumes the event (f returns true).
template <typename F>
bool offer_to_buttons(MainWindow& w, F&& f) {
  return f(*w.refresh_button) || f(*w.stop_button) || f(*w.example_button) || f(*w.selftest_button);
}

template <typename F>
bool offer_in_dispatch_order(MainWindow& w, F&& f) {
  return offer_to_buttons(w, f) || f(*w.host_entry) || f(*w.graph) || f(*w.host_table);
}

// The entry alone takes the key's text besides its symbol, and its keys and middle button for
// copy and paste.
template <typename W>
bool offer_key(W& widget, KeySym keysym, const char*, const XKeyEvent&) {
  return widget.handle_key(keysym);
}
bool offer_key(TextEntry& entry, KeySym keysym, const char* text, const XKeyEvent& key) {
  return entry_selection_key(entry, session().selections, key, keysym, text);
}

template <typename W>
bool offer_press(W& widget, const XButtonEvent& e) {
  return widget.handle_press(e.x, e.y, static_cast<int>(e.button));
}
bool offer_press(TextEntry& entry, const XButtonEvent& e) {
  return entry_selection_press(entry, session().selections, e);
}

bool dispatch_key(MainWindow& w, XKeyEvent& key) {
  char text[32];
  KeySym keysym = 0;
  int length = XLookupString(&key, text, 31, &keysym, nullptr);
  text[length > 0 ? length : 0] = '\0';
  return offer_in_dispatch_order(w, [&](auto& widget) { return offer_key(widget, keysym, text, key); });
}

// Each widget focuses itself on a press it takes and never lets go, so the window decides: a
// left press that a widget takes (and so focuses) takes the focus from all the others, and keys
// go to the widget pressed last (a blank typed into the entry after a click on a button is the
// entry's). So does a middle press that pastes into the entry. A press that nothing takes, or
// another pointer button, leaves the focus where it was.
bool dispatch_press(MainWindow& w, const XButtonEvent& e) {
  const Widget* taker = nullptr;
  const bool consumed = offer_in_dispatch_order(w, [&](auto& widget) {
    if (!offer_press(widget, e)) return false;
    taker = &widget.base;
    return true;
  });
  if ((e.button == Button1 || e.button == Button2) && taker && taker->focused)
    offer_in_dispatch_order(w, [&](auto& widget) {
      if (&widget.base != taker) widget.base.focused = 0;
      return false;
    });
  return consumed;
}

bool dispatch_release(MainWindow& w, const XButtonEvent& e) {
  int b = static_cast<int>(e.button);
  if (offer_to_buttons(w, [&](Button& button) { return button.handle_release(e.x, e.y, b); })) return true;
  if (b != 1) return false;
  if (w.host_entry->drag_selecting) return entry_selection_release(*w.host_entry, session().selections, e);
  if (w.graph->dragging) return w.graph->handle_release(e.x, e.y, b);
  return false;
}

bool dispatch_motion(MainWindow& w, const XMotionEvent& e) {
  if (w.host_entry->drag_selecting) return w.host_entry->handle_motion(e.x, e.y);
  return w.graph->handle_motion(e.x, e.y);
}

}  // namespace

bool handle_event(XEvent& event) {
  Session& s = session();
  // the window's size, map state and lost pixels, so that frames need not ask, and where the
  // back buffer holds no finished frame
  note_window_event(event);
  note_back_buffer_event(event);
  note_first_map(event);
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
      if (answer_picture_request(event)) return true;
      return static_cast<Atom>(event.xclient.data.l[0]) != s.close_atom;
    // another client's request for what the entry holds, the loss of a selection, or the text
    // of a paste asked for
    case SelectionRequest:
    case SelectionClear:
    case SelectionNotify: {
      std::string text;
      if (handle_selection_event(s.selections, event, text) == selection_text_arrived &&
          main_window().host_entry->paste(text))
        redraw_frame();
      return true;
    }
    default:
      return true;
  }
}

bool dispatch_input(XEvent& event) {
  MainWindow& w = main_window();
  switch (event.type) {
    case KeyPress:
      return dispatch_key(w, event.xkey);
    case ButtonPress:
      return dispatch_press(w, event.xbutton);
    case ButtonRelease:
      return dispatch_release(w, event.xbutton);
    case MotionNotify:
      return dispatch_motion(w, event.xmotion);
    default:
      return false;
  }
}

void run_event_loop() {
  Session& s = session();
  const int fd = ConnectionNumber(s.display);
  for (;;) {
    // XPending also flushes; events Xlib has already read do not make the fd readable
    while (XPending(s.display)) {
      XEvent event;
      XNextEvent(s.display, &event);
      if (!handle_event(event)) {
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

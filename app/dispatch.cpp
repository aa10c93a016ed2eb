#include "app/dispatch.h"

#include <X11/Xutil.h>

#include <array>

#include "app/main_window.h"

namespace {

bool dispatch_key(MainWindow& w, XKeyEvent& key) {
  char text[32];
  KeySym keysym = 0;
  int length = XLookupString(&key, text, 31, &keysym, nullptr);
  text[length > 0 ? length : 0] = '\0';
  return w.refresh_button->handle_key(keysym) || w.stop_button->handle_key(keysym) ||
         w.example_button->handle_key(keysym) || w.selftest_button->handle_key(keysym) ||
         w.host_entry->handle_key(keysym, text) || w.graph->handle_key(keysym) ||
         w.host_table->handle_key(keysym);
}

bool offer_press(MainWindow& w, const XButtonEvent& e) {
  int b = static_cast<int>(e.button);
  return w.refresh_button->handle_press(e.x, e.y, b) || w.stop_button->handle_press(e.x, e.y, b) ||
         w.example_button->handle_press(e.x, e.y, b) || w.selftest_button->handle_press(e.x, e.y, b) ||
         w.host_entry->handle_press(e.x, e.y, b) || w.graph->handle_press(e.x, e.y, b) ||
         w.host_table->handle_press(e.x, e.y, b);
}

// Each widget focuses itself on a press and never lets go, so the window decides: a left press
// that focuses a widget takes the focus from all the others, and keys go to the widget pressed
// last (a blank typed into the entry after a click on a button is the entry's). A left press
// that focuses nothing, or another pointer button, leaves the focus where it was.
bool dispatch_press(MainWindow& w, const XButtonEvent& e) {
  if (e.button != Button1) return offer_press(w, e);
  const std::array<Widget*, 7> takers = {&w.refresh_button->base, &w.stop_button->base, &w.example_button->base,
                                         &w.selftest_button->base, &w.host_entry->base, &w.graph->base,
                                         &w.host_table->base};
  std::array<unsigned char, 7> held{};
  for (std::size_t i = 0; i < takers.size(); ++i) {
    held[i] = takers[i]->focused;
    takers[i]->focused = 0;
  }
  const bool consumed = offer_press(w, e);
  bool taken = false;
  for (const Widget* widget : takers) taken = taken || widget->focused;
  if (!taken)
    for (std::size_t i = 0; i < takers.size(); ++i) takers[i]->focused = held[i];
  return consumed;
}

bool dispatch_release(MainWindow& w, const XButtonEvent& e) {
  int b = static_cast<int>(e.button);
  if (w.refresh_button->handle_release(e.x, e.y, b) || w.stop_button->handle_release(e.x, e.y, b) ||
      w.example_button->handle_release(e.x, e.y, b) || w.selftest_button->handle_release(e.x, e.y, b))
    return true;
  if (b != 1) return false;
  if (w.host_entry->drag_selecting) return w.host_entry->handle_release(e.x, e.y, b);
  if (w.graph->dragging) return w.graph->handle_release(e.x, e.y, b);
  return false;
}

bool dispatch_motion(MainWindow& w, const XMotionEvent& e) {
  if (w.host_entry->drag_selecting) return w.host_entry->handle_motion(e.x, e.y);
  return w.graph->handle_motion(e.x, e.y);
}

}  // namespace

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

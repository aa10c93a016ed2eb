// Start-up of the main window: display, window, optional background services, title, events,
// close protocol, what a window manager knows the window by, mapping and the style table, in the
// order the worker and the WM rely on; and the session record that holds what it creates.
#include "app/startup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/style.h"
#include "draw/tracked_window.h"
#include "shell/csv_log.h"
#include "shell/selection.h"
#include "shell/theme.h"
#include "shell/worker.h"

namespace {

Session the_session;

const char* const app_name = "hopmon";
const std::vector<std::string> log_columns = {"rx_bytes", "tx_bytes"};

unsigned long background_pixel(Display* display, int screen, const Theme* theme) {
  if (!theme) return WhitePixel(display, screen);
  XColor colour{};
  colour.red = static_cast<unsigned short>(theme->background.red * 257);
  colour.green = static_cast<unsigned short>(theme->background.green * 257);
  colour.blue = static_cast<unsigned short>(theme->background.blue * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(display, DefaultColormap(display, screen), &colour)) return colour.pixel;
  return WhitePixel(display, screen);
}

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
};

Placement window_placement(Display* display, int screen, const AppOptions& options) {
  if (options.fullscreen)
    return {0, 0, DisplayWidth(display, screen) - 2, DisplayHeight(display, screen) - 2};
  return {20, 20, options.width ? options.width : 960, options.height ? options.height : 680};
}

// The atoms start-up needs, interned in one round trip. WM_PROTOCOLS is among them so that
// XSetWMProtocols finds it in Xlib's cache instead of asking the server again.
enum AtomIndex { delete_atom, protocols_atom, pid_atom, state_atom, fullscreen_atom, atom_count };
const char* const atom_names[atom_count] = {"WM_DELETE_WINDOW", "WM_PROTOCOLS", "_NET_WM_PID", "_NET_WM_STATE",
                                            "_NET_WM_STATE_FULLSCREEN"};

// What a desktop matches the window by (class, process, host) and where the program put it; a
// window manager reads all of it when the window is mapped, so it is set before.
void set_window_identity(Display* display, Window window, const Placement& place, const Atom* atoms) {
  XClassHint class_hint;
  class_hint.res_name = const_cast<char*>(app_name);
  class_hint.res_class = const_cast<char*>("Hopmon");
  XSetClassHint(display, window, &class_hint);

  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    char* names[] = {host};
    XTextProperty machine;
    if (XStringListToTextProperty(names, 1, &machine)) {
      XSetWMClientMachine(display, window, &machine);
      XFree(machine.value);
    }
  }
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, atoms[pid_atom], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);

  XSizeHints hints{};
  hints.flags = PPosition | PSize;
  hints.x = place.x;
  hints.y = place.y;
  hints.width = place.width;
  hints.height = place.height;
  XSetWMNormalHints(display, window, &hints);
}

// Log, signal handlers and the background worker, only for --logging or --screenshot. Returns
// 0, or the exit status when the run cannot do what was asked.
int start_background_services(Session& s) {
  const AppOptions& options = s.options;
  if (options.logging_path.empty() && options.screenshot_path.empty()) return 0;
  create_wake_pipe();
  if (!options.logging_path.empty()) {
    std::string error;
    if (!open_log(event_log(), options.logging_path, app_name, log_columns, error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      return 2;
    }
    std::atexit(write_shutdown_record);
  }
  install_stop_handlers();
  int error_number = 0;
  if (start_background_worker(s.display, s.window, options, &error_number)) return 0;
  const char* reason = std::strerror(error_number);
  // without the worker no screenshot is taken; the exit handler still closes the log
  if (!options.screenshot_path.empty()) {
    std::fprintf(stderr, "error: cannot start the background worker: %s\n", reason);
    return 1;
  }
  std::fprintf(stderr, "error: cannot start the background worker: %s; the log gets no samples\n", reason);
  // nothing would read the stop flag: the signals end the program as they would without a log
  restore_stop_signals();
  return 0;
}

}  // namespace

Session& session() { return the_session; }

int open_main_window() {
  Session& s = session();
  const Theme* theme = s.options.theme;
  s.display = XOpenDisplay(nullptr);
  if (!s.display) {
    std::fprintf(stderr, "hopmon: cannot open display\n");
    return 1;
  }
  s.screen = DefaultScreen(s.display);

  s.background = background_pixel(s.display, s.screen, theme);
  const Placement place = window_placement(s.display, s.screen, s.options);
  s.window = XCreateSimpleWindow(s.display, RootWindow(s.display, s.screen), place.x, place.y,
                                 static_cast<unsigned>(place.width), static_cast<unsigned>(place.height), 1,
                                 BlackPixel(s.display, s.screen), s.background);
  track_window(s.display, s.window, place.width, place.height, s.background);

  if (int status = start_background_services(s)) return status;

  XStoreName(s.display, s.window, "hopmon - tool_frames");
  XSelectInput(s.display, s.window,
               KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask |
                   StructureNotifyMask);
  // the selections' atoms after start-up's own, still one round trip
  const int own_atoms = s.options.fullscreen ? atom_count : state_atom;
  std::vector<const char*> names(atom_names, atom_names + own_atoms);
  names.insert(names.end(), selection_atom_names, selection_atom_names + selection_atom_count);
  std::vector<Atom> atoms(names.size());
  XInternAtoms(s.display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False,
               atoms.data());
  start_selections(s.selections, s.display, s.window, atoms.data() + own_atoms);
  s.close_atom = atoms[delete_atom];
  XSetWMProtocols(s.display, s.window, &s.close_atom, 1);
  set_window_identity(s.display, s.window, place, atoms.data());
  // a window manager then shows the window undecorated over the whole screen; without one the
  // property changes nothing. Some managers (awesome) take the state at mapping but then place
  // the window below their bar, so the mapped window asks again (note_first_map).
  if (s.options.fullscreen) {
    XChangeProperty(s.display, s.window, atoms[state_atom], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms[fullscreen_atom]), 1);
    s.state_atom = atoms[state_atom];
    s.fullscreen_atom = atoms[fullscreen_atom];
    s.fullscreen_message_due = true;
  }
  XMapWindow(s.display, s.window);

  s.default_gc = DefaultGC(s.display, s.screen);
  s.styles.display = s.display;
  s.styles.window = s.window;
  s.styles.screen = s.screen;
  s.styles.gc = s.default_gc;
  s.styles.active_index = 0;
  add_startup_styles(s.styles);
  return 0;
}

void note_first_map(const XEvent& event) {
  Session& s = session();
  if (event.type != MapNotify || event.xmap.window != s.window || !s.fullscreen_message_due) return;
  s.fullscreen_message_due = false;
  // a manager that took the state from the property counts an add as no change (awesome keeps
  // the place its rules gave the window), so the state is taken off and put back
  enum { state_remove = 0, state_add = 1 };
  for (long action : {state_remove, state_add}) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = s.window;
    message.xclient.message_type = s.state_atom;
    message.xclient.format = 32;
    message.xclient.data.l[0] = action;
    message.xclient.data.l[1] = static_cast<long>(s.fullscreen_atom);
    message.xclient.data.l[2] = 0;  // no second property
    message.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(s.display, RootWindow(s.display, s.screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
  }
}

const std::vector<std::string>& log_columns_of_app() { return log_columns; }

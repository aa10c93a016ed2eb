// Start-up: the session record of what it creates once and never replaces, and its first steps,
// up to and including the style table.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "draw/style.h"
#include "shell/options.h"
#include "shell/selection.h"

struct Session {
  Display* display = nullptr;
  int screen = 0;
  Window window = 0;
  GC default_gc = nullptr;
  unsigned long background = 0;  // the window's background pixel
  Atom close_atom = 0;
  // with --fullscreen: the atoms of the client message that the window's first MapNotify sends
  Atom state_atom = 0;
  Atom fullscreen_atom = 0;
  bool fullscreen_message_due = false;
  StyleTable styles;
  AppOptions options;
  Selections selections;  // PRIMARY and CLIPBOARD for the host entry
};

Session& session();

// The application's CSV value columns.
const std::vector<std::string>& log_columns_of_app();

// Opens the display and creates, sets up and maps the main window for session().options, starting
// the log and the background worker when asked to. Returns 0, or the exit status on failure: 1
// without a display or a worker for the screenshot, 2 for a log that cannot be opened (the window
// is then never mapped).
int open_main_window();

// Every event: with --fullscreen, the window's first MapNotify asks the window manager for full
// screen once more, by the client message a mapped window sends (the state taken off and put
// back), without waiting for an answer.
void note_first_map(const XEvent& event);

/*
 * Opens the real main window inside the benchmark process and drives it by direct calls, reading
 * back the events its frames cause. The last look and size are remembered, so repeating a request
 * keeps the window as it is.
 */
#include "bench/bench_window.h"
#include "bench/quiet_stdout.h"

#include <cstdlib>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/watch.h"
#include "draw/backbuffer.h"
#include "draw/frame_list.h"
#include "draw/tracked_window.h"
#include "shell/theme.h"
#include "support/fresh_session.h"
#include "support/xvfb.h"

namespace {
// Neither the empty theme nor size 0 equals these, so a first call with the defaults still opens a
// window.
std::string opened_theme = "?";
int opened_width = -1, opened_height = -1;
}

void wait_viewable(Display* display, Window window) {
  XWindowAttributes a;
  // Loops without a limit, so the window must already have been asked to map.
  do {
    XSync(display, False);
    XGetWindowAttributes(display, window, &a);
  } while (a.map_state != IsViewable);
}

void drain_events(Display* display) {
  XEvent event;
  while (XPending(display)) {
    XNextEvent(display, &event);
    note_window_event(event);
  }
}

void motion_frame(int x, int y) {
  Session& s = session();
  XEvent motion{};
  motion.type = MotionNotify;
  motion.xmotion.display = s.display;
  motion.xmotion.window = s.window;
  motion.xmotion.x = x;
  motion.xmotion.y = y;
  // Handed over directly, so the server's pointer does not move.
  dispatch_input(motion);
  redraw_frame();
  drain_events(s.display);
}

void show_example_data_quietly() {
  const int saved = silence_stdout();
  show_example_data();
  restore_stdout(saved);
  drain_events(session().display);
}

void open_bench_window(const std::string& theme, int width, int height) {
  if (opened_theme == theme && opened_width == width && opened_height == height) return;
  shared_xvfb();
  fresh_session_in_look(theme);
  // Must precede open_main_window, which sizes the window from them: without fullscreen, 0 and 0
  // give 960 by 680.
  session().options.width = width;
  session().options.height = height;
  if (open_main_window() != 0) std::abort();
  build_main_window();
  wire_buttons();
  Session& s = session();
  wait_viewable(s.display, s.window);
  show_example_data_quietly();
  main_window().graph->handle_motion(400, 150);
  XWindowAttributes a;
  // Asks the server because width and height may be 0 here.
  XGetWindowAttributes(s.display, s.window, &a);
  restore_exposed(s.display, s.window, 0, 0, a.width, a.height);
  for (int i = 0; i < 3; ++i) redraw_frame();
  XSync(s.display, False);
  opened_theme = theme;
  opened_width = width;
  opened_height = height;
}

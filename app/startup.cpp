// Start-up of the main window: display, window, optional background services, title, events,
// close protocol, mapping and the style table, in the order the worker and the WM rely on; and
// the session record that holds what it creates.
#include "app/startup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/style.h"
#include "draw/tracked_window.h"
#include "shell/csv_log.h"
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

  const unsigned long background = background_pixel(s.display, s.screen, theme);
  int x = 20, y = 20;
  int width = s.options.width ? s.options.width : 960;
  int height = s.options.height ? s.options.height : 680;
  if (s.options.fullscreen) {
    x = 0;
    y = 0;
    width = DisplayWidth(s.display, s.screen) - 2;
    height = DisplayHeight(s.display, s.screen) - 2;
  }
  s.window = XCreateSimpleWindow(s.display, RootWindow(s.display, s.screen), x, y,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 1,
                                 BlackPixel(s.display, s.screen), background);
  track_window(s.display, s.window, width, height, background);

  if (int status = start_background_services(s)) return status;

  XStoreName(s.display, s.window, "hopmon - tool_frames");
  XSelectInput(s.display, s.window,
               KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask |
                   StructureNotifyMask);
  s.close_atom = XInternAtom(s.display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(s.display, s.window, &s.close_atom, 1);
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

const std::vector<std::string>& log_columns_of_app() { return log_columns; }

// hopmon: latency to several hosts, probed every idle second, shown as a table and a graph.
// Start-up runs in one fixed order; everything it creates lives until the process ends.
#include <X11/Xlib.h>
#include <csignal>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/watch.h"
#include "shell/csv_log.h"
#include "shell/options.h"
#include "shell/standard_streams.h"
#include "shell/worker.h"

int main(int argc, char** argv) {
  // started with a standard stream closed, the display connection (or the log) would get its
  // descriptor, and the console report or a message would be written into it
  open_closed_standard_streams();
  // a reader of the console report that goes away must not end the window: the report's
  // writes fail instead (the probe children get SIGPIPE's default action back)
  signal(SIGPIPE, SIG_IGN);
  // a stop signal during start-up waits until the handlers exist (when a log or screenshot
  // is asked for); otherwise it is let through below with its default action
  block_stop_signals();
  // the worker thread shares the display connection
  XInitThreads();

  Session& s = session();
  const int outcome = parse_common_options(argc, argv, "hopmon", "1.0.0",
                                           "app options: none (GUI app; common options above)", {},
                                           log_columns_of_app(), s.options);
  if (outcome == parse_done) return 0;
  if (outcome == parse_usage_error) return 2;
  if (s.options.logging_path.empty() && s.options.screenshot_path.empty()) unblock_stop_signals();

  // the screenshot is the frame as the program draws it, not what the screen shows of it
  set_frame_drawer(draw_frame_into);
  if (int status = open_main_window()) return status;
  build_main_window();
  // the window and the watch meet here: the buttons get their actions
  wire_buttons();
  start_watch();
  run_event_loop();
  return finish_logging(0);
}

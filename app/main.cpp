// hopmon: latency to several hosts, probed every idle second, shown as a table and a graph.
// Start-up runs in one fixed order; everything it creates lives until the process ends.
#include <X11/Xlib.h>

#include "app/actions.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/startup.h"
#include "shell/options.h"

int main(int argc, char** argv) {
  // the worker thread shares the display connection
  XInitThreads();

  Session& s = session();
  const int outcome = parse_common_options(argc, argv, "hopmon", "1.0.0",
                                           "app options: none (GUI app; common options above)", {},
                                           log_columns_of_app(), s.options);
  if (outcome == parse_done) return 0;
  if (outcome == parse_usage_error) return 2;

  if (int status = open_main_window()) return status;
  build_main_window();
  start_watch();
  run_event_loop();
  return 0;
}

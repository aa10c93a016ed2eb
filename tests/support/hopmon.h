// Running the real hopmon binary on the test program's private Xvfb.
#pragma once
#include <X11/Xlib.h>
#include <string>
#include <vector>

#include "support/process.h"

// A fake ping that answers at once like the system one does for a reachable host.
extern const char* const fast_ping_body;
// The same from a ping with translations: in German unless the C locale is set.
extern const char* const translated_ping_body;

struct HopmonRun {
  Child child;
  std::string dir;       // temporary folder of this run (outputs, fake ping)
  Display* display = nullptr;  // the test's own connection to the same server
  Window window = 0;     // hopmon's main window, once found
};

// Starts hopmon with `args` and a fake ping first on PATH; waits for its window unless
// `wait_for_window` is false. Returns false when the process or window did not appear.
bool start_hopmon(HopmonRun& run, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  const std::string& ping_body = fast_ping_body, bool wait_for_window = true);

// Sends the window manager's WM_DELETE_WINDOW message to the window.
void send_close_request(Display* display, Window window);

// Close request, then wait for the process; returns its exit code (-1 on timeout or signal).
int close_hopmon(HopmonRun& run);

// Waits until standard output contains `text` (count times at least).
bool wait_for_output(HopmonRun& run, const std::string& text, int count = 1, int timeout_ms = 20000);
int count_occurrences(const std::string& haystack, const std::string& needle);

// Runs xdotool on the shared Xvfb (or the display named ":N") with `args`; true when it exited 0.
bool xdo(const std::vector<std::string>& args, const std::string& display_name = "");
// Clicks pointer button `button` at window position (x, y), on the run's server.
bool click_at(const HopmonRun& run, int x, int y, int button = 1);
// Number of console-report headers printed so far.
int report_count(HopmonRun& run);

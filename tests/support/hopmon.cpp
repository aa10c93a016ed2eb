/*
 * Starts hopmon through the launcher, closes it or clicks in it through X, and reads back what it
 * printed. A HopmonRun carries the state between the calls: its window and display are the target
 * of input, and its child holds the process and the path of its output file. The helpers that
 * count output read that file from the start each time, so a count covers the whole run so far.
 */
#include "support/hopmon.h"

#include <X11/Xatom.h>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "support/launch.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

// The host is taken from the fifth argument, so the ping command line must have four arguments
// before it.
const char* const fast_ping_body =
    "echo \"PING $5 ($5) 56(84) bytes of data.\"\n"
    "echo \"64 bytes from $5: icmp_seq=1 ttl=64 time=0.042 ms\"\n";

// Only LC_ALL is looked at: with LANG=C alone the German line still comes out.
const char* const translated_ping_body =
    "if [ \"$LC_ALL\" = C ]; then echo \"64 bytes from $5: icmp_seq=1 ttl=64 time=0.042 ms\"\n"
    "else echo \"64 Bytes von $5: icmp_seq=1 ttl=64 Zeit=0,042 ms\"; fi\n";

bool start_hopmon(HopmonRun& run, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& ping_body, bool wait_for_window) {
  Launch launch;
  launch.args = args;
  launch.env = env;
  launch.ping_body = ping_body;
  launch.wait_for_window = wait_for_window;
  return start_hopmon_with(run, launch);
}

void send_close_request(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  // Format 32 makes Xlib send the data as longs, so the protocol atom and the time go into data.l.
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  // Callers may go on to wait for the process without another Xlib call, so the request must leave
  // the buffer here.
  XFlush(display);
}

int close_hopmon(HopmonRun& run) {
  // Without a known window nothing is sent, and the process gets the same 20 seconds to end by
  // itself.
  if (run.window) send_close_request(run.display, run.window);
  if (!wait_child(run.child, std::chrono::seconds(20))) return -1;
  return exit_code(run.child);
}

int count_occurrences(const std::string& haystack, const std::string& needle) {
  // An empty needle matches everywhere and would advance the search by zero, so the loop would
  // never end.
  if (needle.empty()) return 0;
  int n = 0;
  // The search resumes after the whole match, so matches do not overlap: "aa" counts once in
  // "aaa".
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

bool wait_for_output(HopmonRun& run, const std::string& text, int count, int timeout_ms) {
  return wait_until(std::chrono::milliseconds(timeout_ms),
                    [&] { return count_occurrences(read_file(run.child.out_path), text) >= count; });
}

bool xdo(const std::vector<std::string>& args, const std::string& display_name) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  int status = -1;
  run_capture(argv, {"DISPLAY=" + (display_name.empty() ? shared_xvfb().name : display_name)}, &status);
  return status == 0;
}

bool click_at(const HopmonRun& run, int x, int y, int button) {
  return xdo({"mousemove", "--window", std::to_string(run.window), std::to_string(x), std::to_string(y),
              "click", std::to_string(button)},
             run.display ? DisplayString(run.display) : "");
}

int report_count(HopmonRun& run) { return count_occurrences(read_file(run.child.out_path), "HOST    "); }

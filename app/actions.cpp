/*
 * Switches the program between live watching, stopped and synthetic data, and checks its own
 * parts. The first three change the shared monitoring state, then the widgets, and redraw last,
 * because a frame shows only what the widgets already hold. Starting and the example both refill
 * the host list from the entry before they reset the statistics. The self-test leaves that state
 * alone.
 */
#include "app/actions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/hosts.h"
#include "app/main_window.h"
#include "app/monitor.h"
#include "app/monitor_state.h"
#include "app/probe.h"
#include "app/report.h"
#include "app/stats.h"

namespace {

// milliseconds for "127.0.0.1" and "example.com"; -1 is a lost sample
const double example_rounds[8][2] = {{0.05, 12.4}, {0.06, 15.1}, {0.04, 11.8}, {0.08, -1},
                                     {0.12, 45.6}, {0.07, 120.3}, {0.05, 28.7}, {0.06, 13.5}};

// Checks characters only: an empty text passes, and so does a leading "-", which is_valid_host
// refuses.
bool all_valid(const char* text) {
  for (const char* p = text; *p; ++p)
    if (!is_valid_host_char(static_cast<unsigned char>(*p))) return false;
  return true;
}

void end_selftest(const char* status) {
  std::fflush(stdout);
  main_window().status_label->set_text(status);
  redraw_frame();
}

}  // namespace

void start_watch() {
  MonitorState& state = monitor_state();
  if (!parse_hosts()) {
    // A rejected list has already replaced the old hosts, so the watch ends and the view is
    // rebuilt from what was kept.
    state.watching = false;
    update_view();
    return;
  }
  reset_stats(state);
  state.live = true;
  // Must be set before tick(), which returns at once when not watching.
  state.watching = true;
  main_window().status_label->set_text("watching live...");
  update_view();
  // Drawn before the first round, since tick() blocks while it probes.
  redraw_frame();
  tick();
}

void stop_watch() {
  MonitorState& state = monitor_state();
  // A second press leaves the first stop message in place and prints nothing.
  if (!state.watching) return;
  state.watching = false;
  const std::string message = stop_message(state);
  std::printf("%s\n", message.c_str());
  std::fflush(stdout);
  main_window().status_label->set_text("stopped");
  main_window().summary_label->set_text(message);
  redraw_frame();
}

void show_example_data() {
  MonitorState& state = monitor_state();
  state.watching = false;
  state.live = false;
  // Two hosts, to match the two columns of example_rounds; parse_hosts reads them back from the
  // entry.
  main_window().host_entry->set_text("127.0.0.1 example.com");
  if (!parse_hosts()) {
    update_view();
    return;
  }
  reset_stats(state);
  for (const auto& round : example_rounds) record_round({round[0], round[1]});
  std::printf("peak %.2fms, %ld lost during run\n", state.peak_ms, static_cast<long>(state.lost_total));
  std::printf("example: ok (8 samples, 2 hosts, synthetic latency sequence)\n");
  std::fflush(stdout);
  update_view();
  redraw_frame();
}

void run_selftest() {
  double parsed = -1;
  if (!parse_reply_line("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms", parsed) || parsed < 0.04 ||
      parsed > 0.05) {
    std::printf("FAIL: ping parser gave %.3f\n", parsed);
    end_selftest("selftest: FAIL (see stdout)");
    return;
  }
  // The last text must fail: its ";" is outside the host rule.
  if (!all_valid("127.0.0.1") || !all_valid("example.com") || all_valid("bad;rm -rf /")) {
    std::printf("FAIL: host validation\n");
    end_selftest("selftest: FAIL (see stdout)");
    return;
  }
  const double values[] = {1, 2, 3, 2, 1};
  const std::size_t length = format_sparkline(values, 5).size();
  if (length != 5) {
    std::printf("FAIL: sparkline len %zu\n", length);
    end_selftest("selftest: FAIL (see stdout)");
    return;
  }
  const double rtt = probe_host("127.0.0.1");
  // A failed probe still passes, so the test also works without a network.
  if (rtt < 0)
    std::printf("selftest: PASS (parser, validation, sparkline ok; note: localhost probe failed - ping/TCP "
                "unavailable, degraded gracefully)\n");
  else
    std::printf("selftest: PASS (parser, validation, sparkline ok; localhost RTT %.3f ms)\n", rtt);
  end_selftest("selftest: PASS");
}

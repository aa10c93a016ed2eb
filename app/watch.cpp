// The watch: the process-wide monitoring state, its rounds (probe every host, record, report,
// show), the host list read from the entry, and the actions of the four buttons.
#include "app/watch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "app/hosts.h"
#include "app/main_window.h"
#include "app/probe.h"
#include "app/report.h"
#include "app/stats.h"

namespace {

MonitorState state_of_the_watch;

// graph colours by host position; fixed, not from the theme
const Rgb series_palette[] = {{200, 30, 30}, {30, 80, 200}, {30, 160, 60}, {230, 126, 34}};
// Hosts past the fourth appear in the table and the report but not in the graph.
constexpr std::size_t graphed_hosts = std::size(series_palette);

// Empty text counts as white space too. The cast is needed because isspace is undefined for a
// negative char.
bool only_white_space(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// milliseconds for "127.0.0.1" and "example.com"; -1 is a lost sample
const double example_rounds[8][2] = {{0.05, 12.4}, {0.06, 15.1}, {0.04, 11.8}, {0.08, -1},
                                     {0.12, 45.6}, {0.07, 120.3}, {0.05, 28.7}, {0.06, 13.5}};

bool all_valid(const char* text) {
  for (const char* p = text; *p; ++p)
    if (!is_valid_host_char(static_cast<unsigned char>(*p))) return false;
  return true;
}

// The probe, which names a ping that cannot be used on standard error, once in the run.
double probe_noting_ping(const char* host) {
  // Static, so it outlasts the call: once a notice has been printed, later probes pass a null
  // pointer and ask for none.
  static bool ping_noticed = false;
  std::string notice;
  const double ms = probe_host(host, ping_noticed ? nullptr : &notice);
  if (!notice.empty()) {
    ping_noticed = true;
    std::fprintf(stderr, "%s\n", notice.c_str());
  }
  return ms;
}

// Ends each path of the self-test: the result line printed before the call is flushed, then the
// window shows the status.
void end_selftest(const char* status) {
  std::fflush(stdout);
  main_window().status_label->set_text(status);
  redraw_frame();
}

}  // namespace

MonitorState& monitor_state() { return state_of_the_watch; }

// Fills state.hosts from the entry. On rejection the message goes to the label and standard error,
// and the figures and graph series are not reset here; callers must stop at false.
bool parse_hosts() {
  MainWindow& w = main_window();
  MonitorState& state = monitor_state();
  const std::string text = w.host_entry->base.text;
  std::string message;
  if (!split_hosts(text, state.hosts, message)) {
    w.status_label->set_text(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    redraw_frame();
    return false;
  }
  // Reached only when split_hosts accepted the blank text; the entry then shows a host instead of
  // staying empty.
  if (only_white_space(text)) w.host_entry->set_text("127.0.0.1");
  return true;
}

// Recording comes first because the report and the status line are built from the updated state.
void record_round(const std::vector<double>& results) {
  record_samples(monitor_state(), results);
  print_report();
}

void print_report() {
  const MonitorState& state = monitor_state();
  // once standard output has failed (its reader left), the report stops; the window goes on
  static bool output_failed = false;
  if (!output_failed) {
    const std::string report = report_text(state);
    // The flush is part of the test: a buffered fwrite can succeed although the reader has gone,
    // and the error then shows only when the buffer is written out.
    output_failed = std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0;
  }
  main_window().status_label->set_text(summary_line(state));
}

// Probes the hosts one after another and blocks until the last is done. The results are gathered
// first and recorded together, so a round always has one value per host.
void tick() {
  MonitorState& state = monitor_state();
  if (!state.watching) return;
  std::vector<double> results(state.hosts.size(), -1.0);
  for (std::size_t i = 0; i < state.hosts.size(); ++i) results[i] = probe_noting_ping(state.hosts[i].host);
  record_round(results);
  update_view();
  redraw_frame();
}

// Rebuilds graph, table and summary from the state instead of updating them, so it can follow any
// change of hosts. It does not draw; tick calls redraw_frame afterwards.
void update_view() {
  MainWindow& w = main_window();
  const MonitorState& state = monitor_state();
  Graph& graph = *w.graph;

  graph.series_list.clear();
  graph.view_start = 0;
  graph.view_span = 0;
  const std::size_t graphed = std::min(state.hosts.size(), graphed_hosts);
  static const std::vector<double> no_values;
  for (std::size_t i = 0; i < graphed; ++i) {
    // after a rejected list a host new to it has no samples of its own: it is graphed empty
    const int own = graph_series_of(state, i);
    graph.add_series(state.hosts[i].host, series_palette[i], own >= 0 ? state.graph_values[own] : no_values);
    // The lost flags run parallel to the values, where a lost sample is stored as 0; without them
    // it would look like a time of 0 ms.
    if (own >= 0) graph.series_list.back().lost = state.graph_lost[own];
  }
  graph.auto_range = 1;

  // The first series sets the number of positions. Every tenth gets a label: 25 values give "0s",
  // "10s" and "20s", and the rest stay empty.
  const std::size_t positions = graph.series_list.empty() ? 0 : graph.series_list[0].values.size();
  graph.x_labels.assign(positions, std::string());
  for (std::size_t i = 0; i < positions; i += 10) graph.x_labels[i] = std::to_string(i) + "s";

  ListView& table = *w.host_table;
  table.rows.clear();
  // The rows are new, so selection and scroll position go back to the top at each update.
  table.selected = 0;
  table.top_row = 0;
  for (const HostRecord& host : state.hosts) table.rows.push_back(table_row(host));

  w.summary_label->set_text(view_summary(state));
}

// The order matters: reset_stats names the graph series after the hosts just parsed, and tick does
// nothing unless watching is already set.
void start_watch() {
  MonitorState& state = monitor_state();
  if (!parse_hosts()) {
    state.watching = false;
    update_view();
    return;
  }
  reset_stats(state);
  state.live = true;
  state.watching = true;
  main_window().status_label->set_text("watching live...");
  update_view();
  // Drawn before the first round because the probes block; otherwise the cleared view and the
  // status would not show until they finish.
  redraw_frame();
  tick();
}

void stop_watch() {
  MonitorState& state = monitor_state();
  // A second press prints no second stop message. The figures are kept until the next reset.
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
  // Ends a running watch, so that tick adds no live rounds to the example figures; with live off
  // the summary says "mock".
  state.watching = false;
  state.live = false;
  // The hosts go through the entry and parse_hosts like typed ones; their order must match the
  // columns of example_rounds.
  main_window().host_entry->set_text("127.0.0.1 example.com");
  if (!parse_hosts()) {
    update_view();
    return;
  }
  reset_stats(state);
  // Each round also prints a full report, eight in all. The second host ends with one loss in 8
  // (12.5%), minimum 11.80, average 247.4 / 7 = 35.34 and maximum 120.30, which is also the peak.
  for (const auto& round : example_rounds) record_round({round[0], round[1]});
  std::printf("peak %.2fms, %ld lost during run\n", state.peak_ms, static_cast<long>(state.lost_total));
  std::printf("example: ok (8 samples, 2 hosts, synthetic latency sequence)\n");
  std::fflush(stdout);
  update_view();
  redraw_frame();
}

// Stops at the first failed check and leaves the monitoring state alone, so it can run during a
// watch.
void run_selftest() {
  double parsed = -1;
  // The sample line holds 0.042, so the range accepts it without comparing doubles for equality.
  if (!parse_reply_line("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms", parsed) || parsed < 0.04 ||
      parsed > 0.05) {
    std::printf("FAIL: ping parser gave %.3f\n", parsed);
    end_selftest("selftest: FAIL (see stdout)");
    return;
  }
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
  // This probe depends on the machine, so a lost one changes only the wording and the test still
  // passes.
  const double rtt = probe_noting_ping("127.0.0.1");
  if (rtt < 0)
    std::printf("selftest: PASS (parser, validation, sparkline ok; note: localhost probe failed - ping/TCP "
                "unavailable, degraded gracefully)\n");
  else
    std::printf("selftest: PASS (parser, validation, sparkline ok; localhost RTT %.3f ms)\n", rtt);
  end_selftest("selftest: PASS");
}

// The main window's buttons must exist before this runs, as the pointers are used unchecked. The
// refresh button starts a new run and clears the old figures; it does not just add a round.
void wire_buttons() {
  MainWindow& w = main_window();
  w.refresh_button->on_click = start_watch;
  w.stop_button->on_click = stop_watch;
  w.example_button->on_click = show_example_data;
  w.selftest_button->on_click = run_selftest;
}

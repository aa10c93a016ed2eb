/*
 * Runs the rounds of the watch and carries their data to the screen. A round probes the hosts in
 * turn, records the results, prints the report, copies the state into the widgets and redraws. The
 * monitoring state is the source and the widgets hold copies, so update_view must follow a change
 * of data and come before the redraw.
 */
#include "app/monitor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "app/hosts.h"
#include "app/main_window.h"
#include "app/monitor_state.h"
#include "app/probe.h"
#include "app/report.h"
#include "app/stats.h"

namespace {

// graph colours by host position; fixed, not from the theme
const Rgb series_palette[] = {{200, 30, 30}, {30, 80, 200}, {30, 160, 60}, {230, 126, 34}};
// Must not exceed the number of colours in series_palette, which update_view indexes by host
// position.
constexpr std::size_t graphed_hosts = 4;

bool only_white_space(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

}  // namespace

// Overwrites the host list even on failure: "a b;c d" leaves just "a" in it. The failure path
// redraws by itself so that the message shows at once.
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
  // A blank entry was read as the default host, so the entry is made to show it.
  if (only_white_space(text)) w.host_entry->set_text("127.0.0.1");
  return true;
}

void record_round(const std::vector<double>& results) {
  record_samples(monitor_state(), results);
  print_report();
}

void print_report() {
  const MonitorState& state = monitor_state();
  // once standard output has failed (its reader left), the report stops; the window goes on
  static bool output_failed = false;
  // A short write or a failed flush sets the flag for good; the status line below is still
  // updated.
  if (!output_failed) {
    const std::string report = report_text(state);
    output_failed = std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0;
  }
  main_window().status_label->set_text(summary_line(state));
}

void tick() {
  MonitorState& state = monitor_state();
  if (!state.watching) return;
  std::vector<double> results(state.hosts.size(), -1.0);
  // Probes run one after another on the calling thread, so no event is handled until the last host
  // is done.
  for (std::size_t i = 0; i < state.hosts.size(); ++i) results[i] = probe_host(state.hosts[i].host);
  record_round(results);
  update_view();
  redraw_frame();
}

void update_view() {
  MainWindow& w = main_window();
  const MonitorState& state = monitor_state();
  Graph& graph = *w.graph;

  // Rebuilt from nothing, so the graph's view and the table's selection and scroll position start
  // over each time.
  graph.series_list.clear();
  graph.view_start = 0;
  graph.view_span = 0;
  // Hosts after the fourth appear in the table only.
  const std::size_t graphed = std::min(state.hosts.size(), graphed_hosts);
  static const std::vector<double> no_values;
  for (std::size_t i = 0; i < graphed; ++i) {
    // after a rejected list a host new to it has no samples of its own: it is graphed empty
    const int own = graph_series_of(state, i);
    graph.add_series(state.hosts[i].host, series_palette[i], own >= 0 ? state.graph_values[own] : no_values);
    if (own >= 0) graph.series_list.back().lost = state.graph_lost[own];
  }
  graph.auto_range = 1;

  const std::size_t positions = graph.series_list.empty() ? 0 : graph.series_list[0].values.size();
  graph.x_labels.assign(positions, std::string());
  // Every tenth position gets a label: 25 values give "0s", "10s" and "20s", and the rest stay
  // empty.
  for (std::size_t i = 0; i < positions; i += 10) graph.x_labels[i] = std::to_string(i) + "s";

  ListView& table = *w.host_table;
  table.rows.clear();
  table.selected = 0;
  table.top_row = 0;
  for (const HostRecord& host : state.hosts) table.rows.push_back(table_row(host));

  w.summary_label->set_text(view_summary(state));
}

// Sample history and statistics of the watched hosts.
#include "app/stats.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

void reset_graph_list(std::vector<double>& values) {
  values.clear();
  values.reserve(graph_capacity + 1);
}

void push_history(HostRecord& record, double value) {
  if (record.history_len >= history_size) {
    std::memmove(record.history, record.history + 1, (history_size - 1) * sizeof(double));
    record.history[history_size - 1] = value;
    record.history_len = history_size;
  } else {
    record.history[record.history_len++] = value;
  }
}

// Finite times whose sum no double holds: the total stops at the largest double, so the
// average stays a number (avg_ms keeps it from falling below the minimum).
double add_time(double total, double value) {
  const double sum = total + value;
  return std::isfinite(sum) ? sum : std::numeric_limits<double>::max();
}

void push_graph(std::vector<double>& values, double value) {
  values.push_back(value);
  if (values.size() > graph_capacity) values.erase(values.begin());
}

}  // namespace

void reset_stats(MonitorState& state) {
  for (HostRecord& record : state.hosts) {
    char name[host_name_max + 1];
    const std::size_t length = strnlen(record.host, host_name_max);
    std::memcpy(name, record.host, length);
    record = make_host_record(name, length);
  }
  state.graph_values.resize(state.hosts.size());
  for (std::vector<double>& values : state.graph_values) reset_graph_list(values);
  state.rounds = 0;
  state.lost_total = 0;
  state.peak_ms = 0;
}

void record_samples(MonitorState& state, const std::vector<double>& results) {
  state.rounds += 1;
  // a rejected list may have left fewer series than hosts
  if (state.graph_values.size() < state.hosts.size()) {
    const std::size_t old_size = state.graph_values.size();
    state.graph_values.resize(state.hosts.size());
    for (std::size_t i = old_size; i < state.graph_values.size(); ++i) reset_graph_list(state.graph_values[i]);
  }
  for (std::size_t i = 0; i < state.hosts.size(); ++i) {
    HostRecord& record = state.hosts[i];
    double value = i < results.size() ? results[i] : -1;
    // NaN and infinity are no time: keep them out of the sums
    if (!std::isfinite(value)) value = -1;
    const bool lost = value < 0;
    if (lost)
      state.lost_total += 1;
    else if (value > state.peak_ms)
      state.peak_ms = value;

    push_history(record, value);
    record.sent += 1;
    if (lost) {
      record.lost += 1;
    } else {
      if (record.min_ms < 0 || value < record.min_ms) record.min_ms = value;
      if (value > record.max_ms) record.max_ms = value;
      record.total_ms = add_time(record.total_ms, value);
    }
    push_graph(state.graph_values[i], lost ? 0 : value);
  }
}

// Sample history and statistics of the watched hosts, and the figures derived from a record.
#include "app/stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

void reset_graph_lists(std::vector<double>& values, std::vector<unsigned char>& lost) {
  values.clear();
  values.reserve(graph_capacity + 1);
  lost.clear();
  lost.reserve(graph_capacity + 1);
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

void push_graph(std::vector<double>& values, std::vector<unsigned char>& lost, double value, bool was_lost) {
  values.push_back(value);
  lost.push_back(was_lost ? 1 : 0);
  if (values.size() > graph_capacity) {
    values.erase(values.begin());
    lost.erase(lost.begin());
  }
}

std::string_view name_of(const HostRecord& record) {
  return std::string_view(record.host, strnlen(record.host, sizeof record.host));
}

std::size_t graph_series_count(const MonitorState& state) {
  return std::min({state.graph_hosts.size(), state.graph_values.size(), state.graph_lost.size()});
}

bool graph_aligned(const MonitorState& state) {
  if (graph_series_count(state) != state.hosts.size()) return false;
  for (std::size_t i = 0; i < state.hosts.size(); ++i)
    if (state.graph_hosts[i] != name_of(state.hosts[i])) return false;
  return true;
}

// After a rejected host list the series still belong to the hosts before it: each host takes
// its own series again, a host new to the list an empty one.
void align_graph_series(MonitorState& state) {
  if (graph_aligned(state)) return;
  const std::size_t count = state.hosts.size();
  std::vector<std::string> names(count);
  std::vector<std::vector<double>> values(count);
  std::vector<std::vector<unsigned char>> lost(count);
  std::vector<bool> taken(graph_series_count(state));
  for (std::size_t i = 0; i < count; ++i) {
    names[i] = name_of(state.hosts[i]);
    const int j = graph_series_of(state, i);
    if (j >= 0 && !taken[j]) {
      taken[j] = true;
      values[i] = std::move(state.graph_values[j]);
      lost[i] = std::move(state.graph_lost[j]);
    } else {
      reset_graph_lists(values[i], lost[i]);
    }
  }
  state.graph_hosts = std::move(names);
  state.graph_values = std::move(values);
  state.graph_lost = std::move(lost);
}

}  // namespace

HostRecord make_host_record(const char* name, std::size_t length) {
  HostRecord record{};
  const std::size_t kept = name ? std::min(length, host_name_max) : 0;
  if (kept > 0) std::memcpy(record.host, name, kept);
  record.host[kept] = '\0';
  record.min_ms = -1;
  return record;
}

int graph_series_of(const MonitorState& state, std::size_t host) {
  const std::size_t count = graph_series_count(state);
  if (host >= state.hosts.size()) return -1;
  const std::string_view name = name_of(state.hosts[host]);
  if (host < count && state.graph_hosts[host] == name) return static_cast<int>(host);
  for (std::size_t j = 0; j < count; ++j)
    if (state.graph_hosts[j] == name) return static_cast<int>(j);
  return -1;
}

void reset_stats(MonitorState& state) {
  for (HostRecord& record : state.hosts) {
    char name[host_name_max + 1];
    const std::size_t length = strnlen(record.host, host_name_max);
    std::memcpy(name, record.host, length);
    record = make_host_record(name, length);
  }
  const std::size_t count = state.hosts.size();
  state.graph_hosts.resize(count);
  state.graph_values.resize(count);
  state.graph_lost.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    state.graph_hosts[i] = name_of(state.hosts[i]);
    reset_graph_lists(state.graph_values[i], state.graph_lost[i]);
  }
  state.rounds = 0;
  state.lost_total = 0;
  state.peak_ms = 0;
}

void record_samples(MonitorState& state, const std::vector<double>& results) {
  state.rounds += 1;
  align_graph_series(state);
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
    push_graph(state.graph_values[i], state.graph_lost[i], lost ? 0 : value, lost);
  }
}

double last_ms(const HostRecord& record) {
  if (record.history_len <= 0) return -1;
  return record.history[std::min(record.history_len, history_size) - 1];
}

double avg_ms(const HostRecord& record) {
  const std::int32_t answered = record.sent - record.lost;
  if (answered < 1) return -1;
  // a total held at the largest double (or rounding) must not put it below the smallest time
  return std::max(record.total_ms / answered, record.min_ms);
}

double loss_percent(const HostRecord& record) {
  return record.sent > 0 ? record.lost * 100.0 / record.sent : 0;
}

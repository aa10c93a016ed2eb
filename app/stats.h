// Sample history and statistics: one fixed-size record per watched host, the graph series and
// the run totals; adding a round of probe results, starting a new run, and the figures derived
// from a record when it is shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Limits
constexpr std::size_t max_hosts = 16;
constexpr std::size_t host_name_max = 255;  // bytes, without the NUL
constexpr int history_size = 40;
constexpr std::size_t graph_capacity = 120;  // values per host

// Records (plain, copied by value; a lost sample is stored as -1)
struct HostRecord {
  char host[256];
  double history[40];  // oldest first
  std::int32_t history_len;
  std::int32_t lost;
  double min_ms;  // -1 while there is none
  double max_ms;  // 0 while there is none
  double total_ms;
  std::int32_t sent;
};

struct MonitorState {
  std::vector<HostRecord> hosts;
  // The graph series, oldest first, one per name of graph_hosts: the hosts of the last reset,
  // which a rejected host list does not change (it replaces hosts alone).
  std::vector<std::string> graph_hosts;
  std::vector<std::vector<double>> graph_values;  // 0 for lost
  std::vector<std::vector<unsigned char>> graph_lost;  // 1 where the value beside it was lost
  int rounds = 0;
  int lost_total = 0;
  double peak_ms = 0;
  bool watching = false;
  bool live = false;
};

// A fresh record: every field 0, the name cut to 255 bytes, min_ms -1
HostRecord make_host_record(const char* name, std::size_t length);

// Keeps the host names and their order; clears every figure, the graph series and the
// totals. The watch flags are left alone.
void reset_stats(MonitorState& state);

// The graph series of hosts[host] (found by name), or -1 when that host has none of its own.
int graph_series_of(const MonitorState& state, std::size_t host);

// Adds one round: results[i] is the time of hosts[i] in milliseconds, below 0 (or missing,
// or NaN) when the host was lost. Printing the report is the caller's business.
void record_samples(MonitorState& state, const std::vector<double>& results);

// Derived figures; a value below 0 means none
double last_ms(const HostRecord& record);
double avg_ms(const HostRecord& record);
double loss_percent(const HostRecord& record);  // 0 before the first sample

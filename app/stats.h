// Adding rounds of probe results to the monitoring state, and starting a new run.
#pragma once
#include <cstddef>
#include <vector>

#include "app/monitor_state.h"

// Keeps the host names and their order; clears every figure, the graph series and the
// totals. The watch flags are left alone.
void reset_stats(MonitorState& state);

// The graph series of hosts[host] (found by name), or -1 when that host has none of its own.
int graph_series_of(const MonitorState& state, std::size_t host);

// Adds one round: results[i] is the time of hosts[i] in milliseconds, below 0 (or missing,
// or NaN) when the host was lost. Printing the report is the caller's business.
void record_samples(MonitorState& state, const std::vector<double>& results);

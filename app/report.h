// Texts built from the monitoring data: the sparkline, the column texts, the console table,
// the round's summary line, the host-table row and the summary and stop messages.
#pragma once
#include <string>
#include <vector>

#include "app/stats.h"

// Sparkline: one ramp character per value, "X" for a lost (negative or NaN) one
std::string format_sparkline(const double* values, int count);

// Column texts: "%.2fms", or for a value below 0 "lost" (lost_word) or "-"
std::string time_text(double ms, bool lost_word);
std::string max_text(double ms);  // "-" for 0 or below

// Console report: the header and one row per host
std::string report_text(const MonitorState& state);

// "sample N: host text, ..." cut to 115 characters
std::string summary_line(const MonitorState& state);

// The seven host-table texts: host, last, min, avg, max, loss, sparkline
std::vector<std::string> table_row(const HostRecord& record);

// "live: N samples; peak ...", or "(no samples yet)" before the first round
std::string view_summary(const MonitorState& state);

// "hopmon: stopped after N samples; peak ...ms, N lost"
std::string stop_message(const MonitorState& state);

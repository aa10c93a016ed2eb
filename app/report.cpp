// The console report and the texts shared with the window's table and labels.
#include "app/report.h"

#include <cmath>
#include <cstdio>

#include "shell/format.h"

namespace {

// The ramp has ten characters, so ramp_top is its last index; the two must change together.
constexpr char spark_ramp[] = " .:-=+*#%@";
constexpr int ramp_top = 9;
constexpr std::size_t summary_max = 115;

// a formatted time lives in 32 bytes, like the table's other column texts
std::string ms_text(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fms", ms);
  return text;
}

// NaN compares false with everything, so the sign test alone would let it through. Positive
// infinity counts as a time.
bool is_lost(double value) { return std::isnan(value) || value < 0; }

std::string history_sparkline(const HostRecord& record) {
  // The clamp keeps a length above history_size from reading past the record's array.
  const int count = record.history_len < history_size ? record.history_len : history_size;
  return format_sparkline(record.history, count);
}

}  // namespace

// Scales each line to its own largest time, so two hosts' lines cannot be compared by height. For
// 1, 2, 3, 2, 1 the top is 3, the levels are 3.5, 6.5, 9.5, 6.5 and 3.5, and the text is "-*@*-".
std::string format_sparkline(const double* values, int count) {
  if (count < 1 || !values) return std::string();
  double top = 0;
  for (int i = 0; i < count; ++i)
    if (!is_lost(values[i]) && values[i] > top) top = values[i];
  // Blanks remain where no time is above 0, which also avoids dividing by a top of 0.
  std::string line(count, ' ');
  for (int i = 0; i < count; ++i) {
    const double v = values[i];
    if (is_lost(v)) {
      line[i] = 'X';
    } else if (top > 0) {
      // inf / inf is NaN: the failed comparison gives the top level
      const double level = v / top * ramp_top + 0.5;
      // The comparison has to come before the cast, because converting NaN to int is undefined.
      line[i] = spark_ramp[level < ramp_top ? static_cast<int>(level) : ramp_top];
    }
  }
  return line;
}

std::string time_text(double ms, bool lost_word) {
  if (ms < 0) return lost_word ? "lost" : "-";
  return ms_text(ms);
}

std::string max_text(double ms) { return ms > 0 ? ms_text(ms) : "-"; }

std::string report_text(const MonitorState& state) {
  std::string out;
  out.reserve(128 * (state.hosts.size() + 1));
  append_format(out, "%-24s %8s %8s %8s %8s %6s  %s\n", "HOST", "LAST", "MIN", "AVG", "MAX", "LOSS%",
                "SPARKLINE (old -> new, X=lost)");
  for (const HostRecord& record : state.hosts) {
    // The temporary strings live until the call ends, so their c_str() pointers stay valid. A host
    // name over 24 characters is not cut and pushes its row to the right.
    append_format(out, "%-24s %8s %8s %8s %8s %5.1f%%  %s\n", record.host, time_text(last_ms(record), true).c_str(),
                  time_text(record.min_ms, false).c_str(), time_text(avg_ms(record), false).c_str(),
                  max_text(record.max_ms).c_str(), loss_percent(record), history_sparkline(record).c_str());
  }
  return out;
}

std::string summary_line(const MonitorState& state) {
  std::string line = "sample " + std::to_string(state.rounds) + ": ";
  // Building stops after the host that crosses the limit; the resize below trims the overshoot,
  // even in mid-name.
  for (std::size_t i = 0; i < state.hosts.size() && line.size() <= summary_max; ++i) {
    if (i > 0) line += ", ";
    line += state.hosts[i].host;
    line += ' ';
    line += time_text(last_ms(state.hosts[i]), true);
  }
  if (line.size() > summary_max) line.resize(summary_max);
  return line;
}

std::vector<std::string> table_row(const HostRecord& record) {
  char loss[16];
  std::snprintf(loss, sizeof loss, "%.1f%%", loss_percent(record));
  return {record.host,
          time_text(last_ms(record), true),
          time_text(record.min_ms, false),
          time_text(avg_ms(record), false),
          max_text(record.max_ms),
          loss,
          history_sparkline(record)};
}

std::string view_summary(const MonitorState& state) {
  if (state.rounds <= 0) return "(no samples yet)";
  char text[512];
  // 512 bytes hold even the largest double, which has 309 digits before the point.
  std::snprintf(text, sizeof text, "%s: %ld samples; peak %.2fms, %ld lost", state.live ? "live" : "mock",
                static_cast<long>(state.rounds), state.peak_ms, static_cast<long>(state.lost_total));
  return text;
}

std::string stop_message(const MonitorState& state) {
  char text[512];
  std::snprintf(text, sizeof text, "hopmon: stopped after %ld samples; peak %.2fms, %ld lost",
                static_cast<long>(state.rounds), state.peak_ms, static_cast<long>(state.lost_total));
  return text;
}

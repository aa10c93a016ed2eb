// The process-wide monitoring state and the figures derived from a host record.
#include "app/monitor_state.h"

#include <algorithm>
#include <cstring>

static MonitorState state;

MonitorState& monitor_state() { return state; }

HostRecord make_host_record(const char* name, std::size_t length) {
  HostRecord record{};
  const std::size_t kept = name ? std::min(length, host_name_max) : 0;
  if (kept > 0) std::memcpy(record.host, name, kept);
  record.host[kept] = '\0';
  record.min_ms = -1;
  return record;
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

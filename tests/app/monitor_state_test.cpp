/*
 * Checks the shared monitoring state and the figures computed from a host's record. The first test
 * needs a process in which nothing has filled that state yet; the last sets a record's counters by
 * hand and reads the figures back.
 */
#include "app/monitor_state.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(MonitorStateTest, ProcessWideStateStartsEmpty) {
  MonitorState& state = monitor_state();
  EXPECT_EQ(&state, &monitor_state());
  EXPECT_TRUE(state.hosts.empty());
  EXPECT_TRUE(state.graph_values.empty());
  EXPECT_EQ(state.rounds, 0);
  EXPECT_FALSE(state.watching);
  EXPECT_FALSE(state.live);
}

TEST(MonitorStateTest, HostRecordIsPlainAndFixedSize) {
  EXPECT_TRUE(std::is_trivially_copyable<HostRecord>::value);
  EXPECT_TRUE(std::is_standard_layout<HostRecord>::value);
}

TEST(DerivedFigures, FollowTheCounters) {
  struct Case {
    const char* name;
    std::int32_t sent, lost, history_len;
    double total_ms, last, avg, loss;
  };
  // For "half lost", 9 ms over 4 - 2 answers averages 4.5, and 2 of 4 lost is 50 percent. With no
  // answers, last and average are -1.
  const Case cases[] = {
      {"fresh", 0, 0, 0, 0, -1, -1, 0},
      {"all lost", 4, 4, 4, 0, -1, -1, 100},
      {"half lost", 4, 2, 4, 9, 3, 4.5, 50},
      {"one in three", 3, 1, 3, 10, 2, 5, 100.0 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRecord r = make_host_record("h", 1);
    r.sent = c.sent;
    r.lost = c.lost;
    r.history_len = c.history_len;
    r.total_ms = c.total_ms;
    // Each sample equals its index, so the last of 4 is 3.
    for (int i = 0; i < c.history_len; ++i) r.history[i] = c.lost == c.sent ? -1 : i;
    EXPECT_DOUBLE_EQ(last_ms(r), c.last);
    EXPECT_DOUBLE_EQ(avg_ms(r), c.avg);
    EXPECT_DOUBLE_EQ(loss_percent(r), c.loss);
  }
}

}  // namespace

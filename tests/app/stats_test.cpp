/*
 * Checks how rounds of probe results turn into per-host counters, a short history and longer graph
 * series, and what is derived from them. A result of -1, a non-finite one or a missing one counts
 * as lost: the history keeps it as -1, the graph as 0 with a mark in a parallel list.
 * record_samples updates the records, the graph and the totals together, while last_ms, avg_ms and
 * loss_percent work from a single record. Graph series belong to host names, so they can outlive a
 * replaced host list until the next round or reset_stats brings them in line.
 */
#include "app/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// The reset also stores the host names for the graph, which the tests that later swap the host
// list depend on.
MonitorState state_with(std::initializer_list<const char*> names) {
  MonitorState state;
  for (const char* name : names) state.hosts.push_back(make_host_record(name, std::strlen(name)));
  reset_stats(state);
  return state;
}

TEST(HostRecordTest, NewRecordIsZeroWithNoMinimum) {
  // The given length ends the name, not the NUL: 3 of "abcdef" leaves "abc".
  const HostRecord r = make_host_record("abcdef", 3);
  EXPECT_STREQ(r.host, "abc");
  // -1 stands for no minimum because 0 is a valid time.
  EXPECT_EQ(r.min_ms, -1);
  EXPECT_EQ(last_ms(r), -1);
  EXPECT_EQ(avg_ms(r), -1);
  EXPECT_EQ(loss_percent(r), 0);
  // A null name gives an empty one, whatever length comes with it.
  EXPECT_STREQ(make_host_record(nullptr, 9).host, "");
}

TEST(HostRecordTest, HostRecordIsPlainAndFixedSize) {
  // Copying a record as plain bytes is valid only while this holds; a std::string member would
  // break it.
  EXPECT_TRUE(std::is_trivially_copyable<HostRecord>::value);
  EXPECT_TRUE(std::is_standard_layout<HostRecord>::value);
}

TEST(DerivedFigures, FollowTheCounters) {
  struct Case {
    const char* name;
    std::int32_t sent, lost, history_len;
    double total_ms, last, avg, loss;
  };
  // In "half lost" the average is 9 / (4 - 2) = 4.5: the total is divided by the answers, not by
  // everything sent. "fresh" has zero sent, where both divisions need a case of their own.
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
    // The history holds 0, 1, 2 and so on, so the last time is history_len - 1. It contains no
    // lost entries even where `lost` is above zero, which shows that average and loss come from
    // the counters alone.
    for (int i = 0; i < c.history_len; ++i) r.history[i] = c.lost == c.sent ? -1 : i;
    EXPECT_DOUBLE_EQ(last_ms(r), c.last);
    EXPECT_DOUBLE_EQ(avg_ms(r), c.avg);
    EXPECT_DOUBLE_EQ(loss_percent(r), c.loss);
  }
}

TEST(RecordSamples, KeepsTheLastFortySamples) {
  MonitorState state = state_with({"a"});
  // One round more than the history holds, so the 1 falls out and 2 becomes the oldest.
  for (int i = 1; i <= 41; ++i) record_samples(state, {double(i)});
  const HostRecord& a = state.hosts[0];
  EXPECT_EQ(a.history_len, 40);
  EXPECT_EQ(a.sent, 41);
  EXPECT_EQ(a.history[0], 2);
  EXPECT_EQ(a.history[39], 41);
  EXPECT_EQ(last_ms(a), 41);
  // Minimum and average cover all rounds, not just the kept ones: the 1 is gone from the history
  // but stays the minimum, and the average is 861 / 41 = 21, where the kept forty would give 21.5.
  EXPECT_EQ(a.min_ms, 1);
  EXPECT_EQ(a.max_ms, 41);
  EXPECT_DOUBLE_EQ(avg_ms(a), 21);
  EXPECT_EQ(state.rounds, 41);
  EXPECT_EQ(state.peak_ms, 41);
}

TEST(RecordSamples, AllLost) {
  MonitorState state = state_with({"a"});
  for (int i = 0; i < 5; ++i) record_samples(state, {-1});
  const HostRecord& a = state.hosts[0];
  EXPECT_EQ(a.min_ms, -1);
  // The maximum stays at its starting 0, unlike the minimum, which stays at -1.
  EXPECT_EQ(a.max_ms, 0);
  EXPECT_EQ(avg_ms(a), -1);
  EXPECT_DOUBLE_EQ(loss_percent(a), 100.0);
  EXPECT_EQ(a.history[4], -1);
  EXPECT_EQ(last_ms(a), -1);
  EXPECT_EQ(state.peak_ms, 0);
  EXPECT_EQ(state.lost_total, 5);
  // A lost sample still takes a place in the graph, so that the series stays in step with the
  // rounds.
  EXPECT_EQ(state.graph_values[0], std::vector<double>(5, 0.0));
}

TEST(RecordSamples, ZeroIsASuccess) {
  MonitorState state = state_with({"a"});
  record_samples(state, {0});
  const HostRecord& a = state.hosts[0];
  // The minimum must move from -1 to 0, so 0 may not be taken for unset.
  EXPECT_EQ(a.min_ms, 0);
  EXPECT_EQ(a.max_ms, 0);
  EXPECT_EQ(a.total_ms, 0);
  EXPECT_EQ(avg_ms(a), 0);
  EXPECT_EQ(a.lost, 0);
  EXPECT_EQ(state.lost_total, 0);
}

TEST(RecordSamples, MixedRoundUpdatesEveryHost) {
  MonitorState state = state_with({"a", "b"});
  record_samples(state, {12.5, -1});
  record_samples(state, {7.5, 30});
  const HostRecord& a = state.hosts[0];
  const HostRecord& b = state.hosts[1];
  EXPECT_EQ(a.min_ms, 7.5);
  EXPECT_EQ(a.max_ms, 12.5);
  EXPECT_EQ(avg_ms(a), 10);
  // One of b's two samples is lost, so its average is 30 / 1 and not 30 / 2.
  EXPECT_EQ(b.lost, 1);
  EXPECT_DOUBLE_EQ(loss_percent(b), 50);
  EXPECT_EQ(avg_ms(b), 30);
  EXPECT_EQ(state.peak_ms, 30);
  EXPECT_EQ(state.lost_total, 1);
  EXPECT_EQ(state.graph_values[1], (std::vector<double>{0, 30}));
  // the graph tells the lost 0 from an answer
  EXPECT_EQ(state.graph_lost[1], (std::vector<unsigned char>{1, 0}));
  EXPECT_EQ(state.graph_lost[0], (std::vector<unsigned char>{0, 0}));
}

TEST(RecordSamples, GraphKeepsTheNewest120) {
  MonitorState state = state_with({"a"});
  for (int i = 1; i <= 121; ++i) record_samples(state, {double(i)});
  const std::vector<double>& values = state.graph_values[0];
  ASSERT_EQ(values.size(), 120u);
  EXPECT_EQ(values.front(), 2);
  EXPECT_EQ(values.back(), 121);
  // Fifty lost rounds push out the fifty oldest values. Of the 120 left, 0 to 69 are answers and
  // 70 to 119 are lost, hence the check on both sides of that border.
  for (int i = 0; i < 50; ++i) record_samples(state, {-1});
  EXPECT_EQ(state.graph_values[0].size(), 120u);
  EXPECT_EQ(state.graph_values[0].back(), 0);
  // the lost marks move with their values
  ASSERT_EQ(state.graph_lost[0].size(), 120u);
  EXPECT_EQ(std::count(state.graph_lost[0].begin(), state.graph_lost[0].end(), 1), 50);
  EXPECT_EQ(state.graph_lost[0][69], 0);
  EXPECT_EQ(state.graph_lost[0][70], 1);
}

TEST(RecordSamples, MissingNanAndInfiniteResultsAreLost) {
  const double inf = std::numeric_limits<double>::infinity();
  MonitorState state = state_with({"nan", "inf", "-inf", "d", "missing"});
  // Four results for five hosts: the last host gets none and must be counted as lost, not skipped.
  record_samples(state, {std::nan(""), inf, -inf, 4});
  for (int i : {0, 1, 2, 4}) {
    SCOPED_TRACE(state.hosts[i].host);
    const HostRecord& r = state.hosts[i];
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.lost, 1);
    EXPECT_EQ(r.history[0], -1);
    EXPECT_EQ(r.min_ms, -1);
    EXPECT_EQ(r.max_ms, 0);
    EXPECT_EQ(r.total_ms, 0);
    EXPECT_EQ(avg_ms(r), -1);
  }
  EXPECT_EQ(state.hosts[3].lost, 0);
  EXPECT_EQ(state.lost_total, 4);
  // The infinite result must not reach the peak.
  EXPECT_EQ(state.peak_ms, 4);
}

// Finite times too large to add up stay times, and the average stays a number between them.
TEST(RecordSamples, HugeTimesKeepAFiniteAverage) {
  MonitorState state = state_with({"same", "mixed"});
  // 1e308 fits a double, but two of them added do not, so a plain running sum would turn infinite
  // in the second or third round.
  for (int i = 0; i < 3; ++i) record_samples(state, {1e308, i == 0 ? 1.0 : 1e308});
  const HostRecord& same = state.hosts[0];
  EXPECT_EQ(same.lost, 0);
  EXPECT_EQ(same.min_ms, 1e308);
  EXPECT_EQ(same.max_ms, 1e308);
  EXPECT_TRUE(std::isfinite(same.total_ms));
  EXPECT_EQ(avg_ms(same), 1e308);
  const HostRecord& mixed = state.hosts[1];
  EXPECT_TRUE(std::isfinite(avg_ms(mixed)));
  // Only the bounds are checked for the mixed host, not an exact mean.
  EXPECT_GE(avg_ms(mixed), mixed.min_ms);
  EXPECT_LE(avg_ms(mixed), mixed.max_ms);
  EXPECT_EQ(state.peak_ms, 1e308);
}

TEST(RecordSamples, EmptyListStillCountsTheRound) {
  MonitorState state;
  // No hosts and no results: the round still counts, and nothing may be read from the empty lists.
  record_samples(state, {});
  EXPECT_EQ(state.rounds, 1);
}

TEST(RecordSamples, GrowsGraphValuesAfterARejectedList) {
  MonitorState state = state_with({"a"});
  record_samples(state, {1});
  // a rejected list replaced the hosts without a reset
  state.hosts.push_back(make_host_record("b", 1));
  state.hosts.push_back(make_host_record("c", 1));
  // There are now three hosts but one series, so the missing ones must be created before the
  // values are stored.
  record_samples(state, {2, 3, 4});
  ASSERT_EQ(state.graph_values.size(), 3u);
  // a goes on with its old series, while the new hosts start with this round only.
  EXPECT_EQ(state.graph_values[0], (std::vector<double>{1, 2}));
  EXPECT_EQ(state.graph_values[2], std::vector<double>{4});
}

TEST(RecordSamples, KeepsEachHostsSeriesAfterARejectedListReordered) {
  MonitorState state = state_with({"a", "b"});
  record_samples(state, {1, 2});
  // a rejected list replaced the hosts without a reset: b first, then a host new to the list
  state.hosts = {make_host_record("b", 1), make_host_record("c", 1)};
  // b moves from place 1 to 0 and takes its 2 along. c now stands where b stood and must not
  // inherit that value, and a's series goes with its host.
  record_samples(state, {3, 4});
  ASSERT_EQ(state.graph_values.size(), 2u);
  EXPECT_EQ(state.graph_values[0], (std::vector<double>{2, 3}));
  EXPECT_EQ(state.graph_values[1], std::vector<double>{4});
  EXPECT_EQ(state.graph_lost[1], std::vector<unsigned char>{0});
  EXPECT_EQ(state.graph_hosts, (std::vector<std::string>{"b", "c"}));
}

TEST(GraphSeriesOf, FindsEachHostsOwnSeriesByName) {
  // The name a occurs twice, so a name alone does not settle the series: the host's own index wins
  // when the name there matches, otherwise the first series of that name is taken.
  MonitorState state = state_with({"a", "b", "a"});
  // a rejected list replaced the hosts: the series still belong to a, b, a
  state.hosts = {make_host_record("b", 1), make_host_record("new", 3), make_host_record("a", 1),
                 make_host_record("a", 1)};
  EXPECT_EQ(graph_series_of(state, 0), 1);
  EXPECT_EQ(graph_series_of(state, 1), -1);  // no samples of its own
  EXPECT_EQ(graph_series_of(state, 2), 2);   // its own place first
  // There is no series at place 3, so the search by name finds the first a.
  EXPECT_EQ(graph_series_of(state, 3), 0);
  EXPECT_EQ(graph_series_of(state, 4), -1);  // no such host
}

TEST(ResetStats, KeepsNamesAndOrderClearsTheRest) {
  MonitorState state = state_with({"first", "second"});
  // Both flags describe the run, not the figures, and must survive the reset.
  state.watching = true;
  state.live = true;
  for (int i = 0; i < 3; ++i) record_samples(state, {5, -1});
  // Leaves three series for two hosts; the reset has to drop the surplus one as well as empty the
  // others.
  state.graph_values.emplace_back(3, 1.0);  // stale series of an older list
  reset_stats(state);
  ASSERT_EQ(state.hosts.size(), 2u);
  EXPECT_STREQ(state.hosts[0].host, "first");
  EXPECT_STREQ(state.hosts[1].host, "second");
  for (const HostRecord& h : state.hosts) {
    SCOPED_TRACE(h.host);
    EXPECT_EQ(h.history_len, 0);
    EXPECT_EQ(h.sent, 0);
    EXPECT_EQ(h.lost, 0);
    EXPECT_EQ(h.min_ms, -1);
    EXPECT_EQ(h.max_ms, 0);
    EXPECT_EQ(h.total_ms, 0);
    // The slots themselves are cleared, not just the length: this one held 5 for the first host
    // and -1 for the second.
    EXPECT_EQ(h.history[0], 0);
  }
  EXPECT_EQ(state.graph_values, std::vector<std::vector<double>>(2));
  EXPECT_EQ(state.rounds, 0);
  EXPECT_EQ(state.lost_total, 0);
  EXPECT_EQ(state.peak_ms, 0);
  EXPECT_TRUE(state.watching);
  EXPECT_TRUE(state.live);
}

TEST(ResetStats, CutsAnUnterminatedName) {
  MonitorState state;
  HostRecord r = make_host_record("x", 1);
  // Until the reset this name must not be read as a C string, since reading would run past the
  // array.
  std::memset(r.host, 'n', sizeof r.host);  // no NUL anywhere
  state.hosts.push_back(r);
  reset_stats(state);
  // Building the string relies on the NUL that the reset put in; 255 characters of the name
  // remain.
  EXPECT_EQ(std::string(state.hosts[0].host), std::string(255, 'n'));
}

}  // namespace

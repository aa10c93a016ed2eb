/*
 * Pins the exact text made from the monitor's figures: sparkline, table cells, the full report,
 * the summary line and the stop message. The tests build a MonitorState, feed it rounds through
 * record_samples, one result per host in host order with -1 for a lost one, and compare the
 * returned strings. The figures come from the real counters, not from hand-set fields, so a change
 * in app/stats.h can move expectations here as well.
 */
#include "app/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/stats.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The reset has to follow the filled host list, because it sets up one graph series per host that
// is present at that moment.
MonitorState state_with(std::initializer_list<const char*> names) {
  MonitorState state;
  for (const char* name : names) state.hosts.push_back(make_host_record(name, std::strlen(name)));
  reset_stats(state);
  return state;
}

TEST(FormatSparkline, ScalesToTheLargestValue) {
  struct Case {
    std::vector<double> values;
    std::string want;
  };
  // ramp " .:-=+*#%@", index trunc(v / max * 9 + 0.5)
  const Case cases[] = {
      {{1, 2, 3, 2, 1}, "-*@*-"},  // indices 3, 6, 9, 6, 3
      {{10, -1, 5}, "@X+"},        // 5 / 10 * 9 + 0.5 = 5
      {{-1, -1, -1}, "XXX"},
      {{0, 0, 0}, "   "},
      {{0, -1, 0}, " X "},
      {{std::nan(""), 4}, "X@"},
      {{1, inf}, " @"},  // finite / inf is 0; inf / inf has no level but is the top
      {{inf, -1}, "@X"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.values));
    // For the empty case data() may be null, so a count of zero has to be enough to give empty
    // text.
    EXPECT_EQ(format_sparkline(c.values.data(), int(c.values.size())), c.want);
  }
  // A valid pointer with a count of zero or below: the count alone decides, and the 1 must not be
  // drawn.
  const double one = 1;
  EXPECT_EQ(format_sparkline(&one, 0), "");
  EXPECT_EQ(format_sparkline(&one, -3), "");
}

TEST(FormatSparkline, FortyPlusSamplesShowTheNewestForty) {
  MonitorState state = state_with({"a"});
  record_samples(state, {100});  // dropped: older than the last 40
  // The 9 is the oldest sample still kept and sets the scale. Were the 100 still there, 9 / 100 *
  // 9 + 0.5 would give index 1 and the front would be '.' instead of '@'.
  for (int i = 0; i < 40; ++i) record_samples(state, {i == 0 ? 9.0 : 1.0});
  const std::string spark = table_row(state.hosts[0])[6];
  ASSERT_EQ(spark.size(), 40u);
  EXPECT_EQ(spark.front(), '@');
  EXPECT_EQ(spark.substr(1), std::string(39, '.'));  // 1 / 9 * 9 + 0.5 -> index 1
}

TEST(ColumnTexts, NoneLostAndTimes) {
  // For a negative time the flag picks between the word and the dash.
  EXPECT_EQ(time_text(-1, true), "lost");
  EXPECT_EQ(time_text(-1, false), "-");
  EXPECT_EQ(time_text(0, false), "0.00ms");
  EXPECT_EQ(time_text(12.345, true), "12.35ms");
  // 0 is the starting value of a maximum, so it reads as no answer yet. 0.004 is above it and is
  // printed, even though it rounds to 0.00ms.
  EXPECT_EQ(max_text(0), "-");
  EXPECT_EQ(max_text(0.004), "0.00ms");
  // a time text lives in 32 bytes
  EXPECT_EQ(time_text(1e300, false).size(), 31u);
}

TEST(ReportText, HeaderAndRowsByteExact) {
  MonitorState state = state_with({"alpha", "beta", "gamma"});
  // gamma leaves before the two rounds and comes back after them, so its record has nothing sent
  // while the others have two.
  state.hosts.pop_back();
  record_samples(state, {1.5, 10});
  record_samples(state, {2.5, -1});
  state.hosts.push_back(make_host_record("gamma", 5));  // no sample yet
  // alpha's older sample is 1.5 / 2.5 * 9 + 0.5 = 5.9, index 5, '+'. beta averages its single
  // answer, so the lost round moves only its loss. gamma's row keeps the two blanks that precede
  // an empty sparkline.
  EXPECT_EQ(report_text(state),
            "HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)\n"
            "alpha                      2.50ms   1.50ms   2.00ms   2.50ms   0.0%  +@\n"
            "beta                         lost  10.00ms  10.00ms  10.00ms  50.0%  @X\n"
            "gamma                        lost        -        -        -   0.0%  \n");
}

TEST(ReportText, LongHostNamePushesTheRow) {
  const std::string name(255, 'h');
  MonitorState state = state_with({name.c_str()});
  record_samples(state, {1});
  const std::string report = report_text(state);
  const std::string row = report.substr(report.find('\n') + 1);
  // The 24-column host field is a minimum: a longer name is neither cut nor followed by padding,
  // and the time columns simply start later.
  EXPECT_EQ(row, name + "   1.00ms   1.00ms   1.00ms   1.00ms   0.0%  @\n");
}

TEST(TableRow, SevenTexts) {
  MonitorState state = state_with({"a", "b"});
  record_samples(state, {12.345, -1});
  record_samples(state, {-1, -1});
  record_samples(state, {3, -1});
  // The average is (12.345 + 3) / 2 = 7.67 over the two answers, while the loss is 1 of 3 sent. In
  // the sparkline 3 / 12.345 * 9 + 0.5 = 2.7 gives index 2, ':'.
  EXPECT_EQ(table_row(state.hosts[0]),
            (std::vector<std::string>{"a", "3.00ms", "3.00ms", "7.67ms", "12.35ms", "33.3%", "@X:"}));
  EXPECT_EQ(table_row(state.hosts[1]), (std::vector<std::string>{"b", "lost", "-", "-", "-", "100.0%", "XXX"}));
  // Without samples the last time also reads lost, but the loss stays 0.0%.
  EXPECT_EQ(table_row(make_host_record("c", 1)), (std::vector<std::string>{"c", "lost", "-", "-", "-", "0.0%", ""}));
}

TEST(SummaryLine, NamesEveryHostsLastText) {
  MonitorState state = state_with({"a", "b"});
  for (int i = 0; i < 4; ++i) record_samples(state, {1, 1});
  // Only the newest result counts here: b answered four times and still reads lost.
  record_samples(state, {12.345, -1});
  EXPECT_EQ(summary_line(state), "sample 5: a 12.35ms, b lost");
  EXPECT_EQ(summary_line(state_with({"x"})), "sample 0: x lost");
  EXPECT_EQ(summary_line(MonitorState{}), "sample 0: ");
}

TEST(SummaryLine, CutAtExactly115Characters) {
  // "sample 1: " is 10, each host "hNN 1.00ms" 10 more, separators 2
  MonitorState state = state_with({"h01", "h02", "h03", "h04", "h05", "h06", "h07", "h08", "h09", "h10"});
  record_samples(state, std::vector<double>(10, 1));
  const std::string full = "sample 1: h01 1.00ms, h02 1.00ms, h03 1.00ms, h04 1.00ms, h05 1.00ms, h06 1.00ms, "
                           "h07 1.00ms, h08 1.00ms, h09 1.00ms, h10 1.00ms";
  ASSERT_EQ(full.size(), 128u);
  // Thirteen characters go: h10 with its separator is 12, and one more takes the s of h09's
  // "1.00ms". No mark shows the cut.
  EXPECT_EQ(summary_line(state), full.substr(0, 115));

  // 115 characters stay whole, 116 lose the last one
  struct Case {
    std::size_t name_length, want_length;
  };
  // The fixed part is 10 for "sample 1: " and 7 for " 1.00ms", so 98 + 17 = 115 just fits and 99 +
  // 17 = 116 is cut by one.
  const Case cases[] = {{98, 115}, {99, 115}, {97, 114}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name_length);
    const std::string name(c.name_length, 'n');
    MonitorState one = state_with({name.c_str()});
    record_samples(one, {1});
    const std::string line = summary_line(one);
    EXPECT_EQ(line.size(), c.want_length);
    EXPECT_EQ(line, ("sample 1: " + name + " 1.00ms").substr(0, 115));
  }
}

TEST(ViewSummary, NoSamplesLiveAndMock) {
  MonitorState state = state_with({"a"});
  EXPECT_EQ(view_summary(state), "(no samples yet)");
  record_samples(state, {120.3});
  // The lost round adds to the samples and the lost count but leaves the peak alone.
  record_samples(state, {-1});
  state.live = true;
  EXPECT_EQ(view_summary(state), "live: 2 samples; peak 120.30ms, 1 lost");
  state.live = false;
  EXPECT_EQ(view_summary(state), "mock: 2 samples; peak 120.30ms, 1 lost");
}

TEST(StopMessage, CountsAndPeak) {
  MonitorState state = state_with({"a"});
  // Unlike view_summary, the stop message has no special text for zero samples and prints its
  // zeros.
  EXPECT_EQ(stop_message(state), "hopmon: stopped after 0 samples; peak 0.00ms, 0 lost");
  record_samples(state, {0.042});
  record_samples(state, {-1});
  EXPECT_EQ(stop_message(state), "hopmon: stopped after 2 samples; peak 0.04ms, 1 lost");
}

}  // namespace

// Watching hosts with the real binary: the report every idle second, the four buttons, the
// example data, the self-test and the host entry. The probe is steered by a fake ping first on
// PATH; every host here is on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/hopmon.h"
#include "support/launch.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

const std::string stop_line = "hopmon: stopped after ";

// Replaces the entry's text: focus it, clear it with BackSpace, type the new text.
void type_hosts(HopmonRun& run, const std::string& text) {
  const std::string w = std::to_string(run.window);
  ASSERT_TRUE(click_at(run, 360, 562));
  ASSERT_TRUE(xdo({"key", "--window", w, "End"}));
  std::vector<std::string> erase = {"key", "--window", w};
  for (int i = 0; i < 40; ++i) erase.push_back("BackSpace");
  ASSERT_TRUE(xdo(erase));
  ASSERT_TRUE(xdo({"type", "--window", w, text}));
}

TEST(Watch, ReportEveryIdleSecond) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 3; }));
  const std::string out = read_file(run.child.out_path);
  EXPECT_EQ(out.rfind("HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)\n"
                      "127.0.0.1                  0.04ms   0.04ms   0.04ms   0.04ms   0.0%  @\n",
                      0),
            0u)
      << out;
  EXPECT_EQ(close_hopmon(run), 0);
}

// With no input, a round follows one second after the previous one ended: the reports come
// one second apart plus the time the round's probes took, in the order of the rounds.
TEST(Watch, IdleRoundsAreOneSecondApartAfterTheProbes) {
  struct Case {
    const char* name;
    std::string ping_body;
    double probe_seconds;
  };
  const Case cases[] = {
      {"fast ping", fast_ping_body, 0},
      {"ping taking half a second", std::string("sleep 0.5\n") + fast_ping_body, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HopmonRun run;
    ASSERT_TRUE(start_hopmon(run, {}, {}, c.ping_body));
    // the arrival of every report after the ones already there, seen at 20 ms intervals
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    int seen = -1;
    ASSERT_TRUE(wait_until(std::chrono::seconds(30), [&] {
      const int now = report_count(run);
      if (seen >= 0)
        for (int i = seen; i < now; ++i) arrivals.push_back(std::chrono::steady_clock::now());
      seen = now;
      return arrivals.size() >= 4;
    }));
    double shortest = 1e9;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      const double spacing = std::chrono::duration<double>(arrivals[i] - arrivals[i - 1]).count();
      EXPECT_GE(spacing, 0.9 + c.probe_seconds) << "report " << i;
      shortest = std::min(shortest, spacing);
    }
    EXPECT_LT(shortest, 1.9 + c.probe_seconds);  // not one round every two seconds
    // round k shows k samples, so the rounds came in order
    const std::string out = read_file(run.child.out_path);
    std::size_t at = 0;
    for (int k = 1; k <= seen; ++k) {
      at = out.find("\n127.0.0.1 ", at);
      ASSERT_NE(at, std::string::npos) << "round " << k;
      const std::size_t end = out.find('\n', at + 1);
      EXPECT_EQ(out.substr(end - k - 2, k + 2), "  " + std::string(k, '@')) << "round " << k;
      at = end;
    }
    EXPECT_EQ(close_hopmon(run), 0);
  }
}

TEST(Watch, ExampleDataPrintsEightTablesAndTheTotals) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  ASSERT_TRUE(click_at(run, 675, 562));
  ASSERT_TRUE(wait_for_output(run, "example: ok"));
  // the eight tables of the example rounds: 127.0.0.1 0.05 0.06 0.04 0.08 0.12 0.07 0.05 0.06
  // and example.com 12.4 15.1 11.8 lost 45.6 120.3 28.7 13.5
  const std::string want = R"report(HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.05ms   0.05ms   0.05ms   0.05ms   0.0%  @
example.com               12.40ms  12.40ms  12.40ms  12.40ms   0.0%  @
HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.06ms   0.05ms   0.06ms   0.06ms   0.0%  %@
example.com               15.10ms  12.40ms  13.75ms  15.10ms   0.0%  #@
HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.04ms   0.04ms   0.05ms   0.06ms   0.0%  %@*
example.com               11.80ms  11.80ms  13.10ms  15.10ms   0.0%  #@#
HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.08ms   0.04ms   0.06ms   0.08ms   0.0%  *#+@
example.com                  lost  11.80ms  13.10ms  15.10ms  25.0%  #@#X
HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.12ms   0.04ms   0.07ms   0.12ms   0.0%  =+-*@
example.com               45.60ms  11.80ms  21.23ms  45.60ms  20.0%  :-:X@
HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.07ms   0.04ms   0.07ms   0.12ms   0.0%  =+-*@+
example.com              120.30ms  11.80ms  41.04ms 120.30ms  16.7%  ...X-@
HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.05ms   0.04ms   0.07ms   0.12ms   0.0%  =+-*@+=
example.com               28.70ms  11.80ms  38.98ms 120.30ms  14.3%  ...X-@:
HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)
127.0.0.1                  0.06ms   0.04ms   0.07ms   0.12ms   0.0%  =+-*@+=+
example.com               13.50ms  11.80ms  35.34ms 120.30ms  12.5%  ...X-@:.
peak 120.30ms, 1 lost during run
example: ok (8 samples, 2 hosts, synthetic latency sequence)
)report";
  const std::string out = read_file(run.child.out_path);
  ASSERT_GE(out.size(), want.size());
  EXPECT_EQ(out.substr(out.size() - want.size()), want);
  // the watch is off: no further round is printed
  const int reports = report_count(run);
  EXPECT_FALSE(wait_until(std::chrono::milliseconds(2500), [&] { return report_count(run) > reports; }));
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Watch, SelftestPassesWithPing) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(click_at(run, 857, 562));
  EXPECT_TRUE(wait_for_output(run, "selftest: PASS (parser, validation, sparkline ok; localhost RTT 0.042 ms)\n"));
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Watch, SelftestPassesWithoutPingOrListener) {
  // whatever listens on this machine's loopback, nothing does in a network of hopmon's own
  Launch launch;
  launch.prefix = private_network_prefix();
  if (launch.prefix.empty()) GTEST_SKIP() << "needs unshare --net (as root, or in a user namespace)";
  launch.env = {"PATH=" + make_temp_dir("noping")};  // a PATH without ping
  HopmonRun run;
  ASSERT_TRUE(start_hopmon_with(run, launch));
  ASSERT_TRUE(click_at(run, 857, 562));
  EXPECT_TRUE(wait_for_output(run,
                              "selftest: PASS (parser, validation, sparkline ok; note: localhost probe failed - "
                              "ping/TCP unavailable, degraded gracefully)\n"));
  EXPECT_EQ(close_hopmon(run), 0);
}

// A ping that cannot be used is named on standard error, once in a run, whatever port 80 does;
// one that only got no reply, or could not reach the host, is not.
TEST(Watch, PingThatCannotRunIsNamedOnce) {
  const std::string tail = "; timing TCP port 80 instead\n";
  struct Case {
    const char* name;
    const char* ping_body;  // null: no ping on PATH
    std::string err;
  };
  const Case cases[] = {
      {"no right to its socket", "echo 'ping: socket: Operation not permitted' >&2; exit 2",
       "hopmon: ping cannot run (exit status 2)" + tail},
      {"not installed", nullptr, "hopmon: ping not found" + tail},
      {"no reply", "echo 'PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.'; exit 1", ""},
      // iputils for a host without a route: a fault of the network, not of ping
      {"no route", "echo 'ping: connect: Network is unreachable' >&2; exit 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    if (c.ping_body)
      launch.ping_body = c.ping_body;
    else
      launch.env = {"PATH=" + make_temp_dir("noping")};
    HopmonRun run;
    ASSERT_TRUE(start_hopmon_with(run, launch));
    // three rounds, and the self-test's probe besides
    ASSERT_TRUE(wait_until(std::chrono::seconds(30), [&] { return report_count(run) >= 3; }));
    ASSERT_TRUE(click_at(run, 857, 562));
    ASSERT_TRUE(wait_for_output(run, "selftest: PASS"));
    EXPECT_EQ(close_hopmon(run), 0);
    EXPECT_EQ(read_file(run.child.err_path), c.err);
  }
}

// The environment of a German desktop, with the locale built for this test where the system
// can, so that a program that honoured it would print decimal commas.
std::vector<std::string> german_environment(const std::string& dir) {
  const std::string locales = dir + "/locales";
  mkdir(locales.c_str(), 0755);
  run_capture({"localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"});
  return {"LOCPATH=" + locales, "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LANGUAGE=de"};
}

TEST(Watch, TranslatedPingIsReadAndTheReportKeepsItsPoint) {
  Launch launch;
  launch.ping_body = translated_ping_body;
  launch.env = german_environment(make_temp_dir("german"));
  HopmonRun run;
  ASSERT_TRUE(start_hopmon_with(run, launch));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 2; }));
  ASSERT_TRUE(click_at(run, 857, 562));
  ASSERT_TRUE(wait_for_output(run, "selftest: PASS"));
  ASSERT_TRUE(click_at(run, 535, 562));  // Stop
  ASSERT_TRUE(wait_for_output(run, stop_line));
  EXPECT_EQ(close_hopmon(run), 0);
  const std::string out = read_file(run.child.out_path);
  const std::string report =
      "HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)\n"
      "127.0.0.1                  0.04ms   0.04ms   0.04ms   0.04ms   0.0%  @\n";
  EXPECT_EQ(out.rfind(report, 0), 0u) << out;
  EXPECT_NE(out.find("selftest: PASS (parser, validation, sparkline ok; localhost RTT 0.042 ms)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("peak 0.04ms, 0 lost\n"), std::string::npos) << out;
  EXPECT_EQ(read_file(run.child.err_path), "");
}

TEST(Watch, StopPrintsOnceAndRefreshRestartsFromZero) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 3; }));
  ASSERT_TRUE(click_at(run, 435, 562));  // Refresh: a new run with its first round at once
  ASSERT_TRUE(click_at(run, 535, 562));  // Stop
  ASSERT_TRUE(wait_for_output(run, stop_line));
  ASSERT_TRUE(click_at(run, 535, 562));
  EXPECT_FALSE(wait_for_output(run, stop_line, 2, 1000));
  const std::string out = read_file(run.child.out_path);
  const std::size_t at = out.find(stop_line);
  ASSERT_NE(at, std::string::npos);
  const std::string line = out.substr(at, out.find('\n', at) - at);
  // the Refresh round, and at most one idle tick before Stop
  EXPECT_TRUE(line == "hopmon: stopped after 1 samples; peak 0.04ms, 0 lost" ||
              line == "hopmon: stopped after 2 samples; peak 0.04ms, 0 lost")
      << line;
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Watch, TypedHostsAreWatchedInOrder) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  type_hosts(run, "127.0.0.3 127.0.0.2");
  ASSERT_TRUE(click_at(run, 435, 562));
  ASSERT_TRUE(wait_for_output(run, "127.0.0.2 "));
  const std::string out = read_file(run.child.out_path);
  const std::size_t three = out.find("\n127.0.0.3 ");
  ASSERT_NE(three, std::string::npos);
  EXPECT_EQ(out.find("\n127.0.0.2 ", three), out.find('\n', three + 1));
  EXPECT_EQ(close_hopmon(run), 0);
}

// After a click on a button, the blanks between typed hosts belong to the entry: the example
// data is not loaded again and the typed hosts are the ones watched.
TEST(Watch, BlanksTypedAfterAButtonClickGoToTheEntry) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  ASSERT_TRUE(click_at(run, 675, 562));  // Show example data
  ASSERT_TRUE(wait_for_output(run, "example: ok"));
  type_hosts(run, "127.0.0.1 127.0.0.2");
  ASSERT_TRUE(click_at(run, 435, 562));  // Refresh
  ASSERT_TRUE(wait_for_output(run, "\n127.0.0.2 "));
  const std::string out = read_file(run.child.out_path);
  EXPECT_EQ(count_occurrences(out, "example: ok"), 1) << out;
  const std::size_t one = out.rfind("\n127.0.0.1 ");
  ASSERT_NE(one, std::string::npos);
  EXPECT_EQ(out.find("\n127.0.0.2 ", one), out.find('\n', one + 1)) << out;
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Watch, BadHostIsRejectedAndNothingRuns) {
  const std::string canary = "/tmp/hopmon-canary-" + std::to_string(getpid());
  unlink(canary.c_str());
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
  const std::string text = "127.0.0.1;touch${IFS}" + canary;
  type_hosts(run, text);
  ASSERT_TRUE(click_at(run, 435, 562));
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] {
    return read_file(run.child.err_path).find("hopmon: bad host: " + text + "\n") != std::string::npos;
  }));
  // the watch has stopped: no further round
  const int reports = report_count(run);
  EXPECT_FALSE(wait_until(std::chrono::milliseconds(2500), [&] { return report_count(run) > reports; }));
  struct stat st;
  EXPECT_NE(stat(canary.c_str(), &st), 0);
  EXPECT_EQ(close_hopmon(run), 0);
}

}  // namespace

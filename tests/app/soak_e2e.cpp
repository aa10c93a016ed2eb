// Soak: the real binary through thousands of recorded rounds (idle ticks, Refresh, example data)
// with typed loopback hosts, pointer motion and clicks, and the self-test. Its memory, descriptors
// and children must stay flat, and every console table must keep its exact shape.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>

#include "support/hopmon.h"
#include "support/keymap.h"
#include "support/launch.h"
#include "support/proc_stats.h"
#include "support/xwindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string report_header =
    "HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)";
const std::string typed_hosts = "127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4";
const int wanted_rounds = 2000;

// The host lists a table may show: start-up, the typed hosts, the example data.
const std::vector<std::vector<std::string>> known_host_lists = {
    {"127.0.0.1"},
    {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"},
    {"127.0.0.1", "example.com"},
};

// Figures of the process in a quiet moment (watch stopped, no probe running).
struct Figures {
  long rss_kib = -1;
  int descriptors = -1;
  int children = -1;
  int zombies = -1;
};

Figures figures_of(pid_t pid) {
  return {resident_kib(pid), open_descriptors(pid), child_processes(pid), zombie_children(pid)};
}

// Key names that type `text` into the entry; blanks on the keypad, which no button takes.
std::vector<std::string> keys_for(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.push_back(c == ' ' ? "KP_Space" : c == '.' ? "period" : std::string(1, c));
  return keys;
}

// Empty when `row` is one row of the report for `host`: the host left-aligned in 24 columns,
// four 8-column times, the loss in 5.1f and a sparkline of at most 40 characters.
std::string row_fault(const std::string& row, const std::string& host) {
  static const std::regex time_cell(R"( *(lost|-|\d+\.\d\dms))");
  static const std::regex loss_cell(R"( *\d+\.\d)");
  static const std::regex spark(R"([ .:=+*#%@X-]{0,40})");
  std::string padded = host;
  padded.resize(24, ' ');
  if (row.size() < 69 || row.compare(0, 24, padded) != 0) return "host column";
  for (int at : {24, 33, 42, 51, 60})
    if (row[at] != ' ') return "separator";
  for (int at : {25, 34, 43, 52})
    if (!std::regex_match(row.substr(at, 8), time_cell)) return "time cell " + row.substr(at, 8);
  if (!std::regex_match(row.substr(61, 5), loss_cell) || row.compare(66, 3, "%  ") != 0) return "loss cell";
  if (!std::regex_match(row.substr(69), spark)) return "sparkline";
  return "";
}

// Checks the whole console output; returns the first fault and counts the tables.
std::string output_fault(const std::string& out, int& tables) {
  static const std::regex other_lines(
      R"(hopmon: stopped after \d+ samples; peak \d+\.\d\dms, \d+ lost|)"
      R"(peak \d+\.\d\dms, \d+ lost during run|)"
      R"(example: ok \(8 samples, 2 hosts, synthetic latency sequence\)|)"
      R"(selftest: PASS \(parser, validation, sparkline ok; localhost RTT 0\.042 ms\))");
  tables = 0;
  if (!out.empty() && out.back() != '\n') return "output ends inside a line";
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size();) {
    if (lines[i] != report_header) {
      if (!std::regex_match(lines[i], other_lines)) return "line " + std::to_string(i + 1) + ": " + lines[i];
      ++i;
      continue;
    }
    ++tables;
    std::size_t first = ++i;
    while (i < lines.size() && lines[i] != report_header && !std::regex_match(lines[i], other_lines)) ++i;
    std::vector<std::string> hosts;
    for (std::size_t r = first; r < i; ++r) hosts.push_back(lines[r].substr(0, lines[r].find(' ')));
    bool known = false;
    for (const auto& list : known_host_lists) known = known || list == hosts;
    if (!known) return "table at line " + std::to_string(first) + " has unexpected rows";
    for (std::size_t r = first; r < i; ++r) {
      const std::string fault = row_fault(lines[r], hosts[r - first]);
      if (!fault.empty()) return "line " + std::to_string(r + 1) + " (" + fault + "): " + lines[r];
    }
  }
  return "";
}

// Counts of marker texts in the growing standard output, read incrementally.
struct OutputTail {
  std::string path;
  std::size_t offset = 0;
  std::string partial;
  int tables = 0, examples = 0, selftests = 0, stops = 0;
  void poll() {
    const std::string text = read_file(path);
    if (text.size() <= offset) return;
    partial += text.substr(offset);
    offset = text.size();
    const std::size_t complete = partial.rfind('\n');
    if (complete == std::string::npos) return;
    const std::string lines = partial.substr(0, complete + 1);
    partial.erase(0, complete + 1);
    tables += count_occurrences(lines, report_header + "\n");
    examples += count_occurrences(lines, "example: ok (");
    selftests += count_occurrences(lines, "selftest: PASS (");
    stops += count_occurrences(lines, "hopmon: stopped after ");
  }
  bool wait(int& counter, int at_least, milliseconds timeout = milliseconds(20000)) {
    return wait_until(timeout, [&] {
      poll();
      return counter >= at_least;
    });
  }
};

struct Soak : testing::Test {
  HopmonRun run;
  std::string w;
  OutputTail out;
  void TearDown() override {
    if (run.child.pid > 0) wait_child(run.child, milliseconds(0));
    if (run.display) XCloseDisplay(run.display);
  }

  void click(int x, int y) { ASSERT_TRUE(click_at(run, x, y)); }
  void example_data() {
    const int before = out.examples;
    click(675, 562);
    ASSERT_TRUE(out.wait(out.examples, before + 1));
  }
  void type_hosts() {
    click(360, 562);
    std::vector<std::string> keys = {"key", "--window", w, "--delay", "0", "End"};
    for (int i = 0; i < 21; ++i) keys.push_back("BackSpace");  // "127.0.0.1 example.com"
    for (const std::string& k : keys_for(typed_hosts)) keys.push_back(k);
    ASSERT_TRUE(xdo(keys));
  }
  void refresh() {
    const int before = out.tables;
    click(435, 562);
    ASSERT_TRUE(out.wait(out.tables, before + 1));
  }
  void stop() {
    const int before = out.stops;
    click(535, 562);
    ASSERT_TRUE(out.wait(out.stops, before + 1));
  }
  void selftest() {
    const int before = out.selftests;
    click(857, 562);
    ASSERT_TRUE(out.wait(out.selftests, before + 1));
  }
  // Motion across the plot, a drag that pans it, a zoom in and out, and a plain click.
  void pointer_stream(int seed) {
    std::vector<std::string> moves;
    for (int i = 0; i < 24; ++i) {
      const int x = 80 + (seed * 37 + i * 71) % 850;
      const int y = 80 + (seed * 13 + i * 29) % 180;
      for (const std::string& a : {std::string("mousemove"), std::string("--window"), w, std::to_string(x),
                                   std::to_string(y)})
        moves.push_back(a);
    }
    ASSERT_TRUE(xdo(moves));
    ASSERT_TRUE(xdo({"mousemove", "--window", w, "500", "170", "mousedown", "1", "mousemove", "--window", w, "400",
                     "170", "mousemove", "--window", w, "300", "180", "mouseup", "1", "click", "4", "click", "5",
                     "click", "1"}));
  }
  // The watch is stopped and no probe runs: the moment to take the figures.
  Figures quiet_figures() {
    stop();
    EXPECT_TRUE(wait_until(milliseconds(5000), [&] { return child_processes(run.child.pid) == 0; }));
    return figures_of(run.child.pid);
  }
};

TEST_F(Soak, ThousandsOfRoundsKeepMemoryDescriptorsAndChildrenFlat) {
  Display* keyboard = open_test_display();
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(ensure_keysym_mapped(keyboard, XK_KP_Space));
  XCloseDisplay(keyboard);
  Launch launch;
  // the example host is never probed here, but a private network keeps it so
  launch.prefix = private_network_prefix();
  // a small quarantine, so that freed blocks come back to the allocator as in a plain build
  launch.env = {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=1:thread_local_quarantine_size_kb=64"};
  ASSERT_TRUE(start_hopmon_with(run, launch));
  w = std::to_string(run.window);
  out.path = run.child.out_path;
  ASSERT_TRUE(out.wait(out.tables, 1));
  const auto started = Clock::now();

  int cycle = 0;
  auto one_cycle = [&] {
    ++cycle;
    example_data();  // eight rounds each
    example_data();
    type_hosts();
    refresh();  // one round at once each
    refresh();
    pointer_stream(cycle);
    if (cycle % 5 == 0) selftest();
    if (cycle % 10 == 0) {
      // an idle second gives a tick of its own
      const int before = out.tables;
      ASSERT_TRUE(out.wait(out.tables, before + 1, milliseconds(10000)));
    }
  };

  // warm-up: the caches and the allocator settle in the first few hundred rounds
  for (int i = 0; i < 30 && !HasFatalFailure(); ++i) one_cycle();
  ASSERT_FALSE(HasFatalFailure());
  const Figures warm = quiet_figures();
  const int warm_rounds = out.tables;
  std::string rss_series = std::to_string(warm.rss_kib);
  while (out.tables < warm_rounds + wanted_rounds && !HasFatalFailure()) {
    one_cycle();
    if (cycle % 20 == 0) rss_series += " " + std::to_string(resident_kib(run.child.pid));
  }
  ASSERT_FALSE(HasFatalFailure());
  const Figures end = quiet_figures();
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();

  std::printf("soak: %d rounds in %d cycles, %lld s\n", out.tables, cycle, static_cast<long long>(took));
  std::printf("soak: RSS %ld KiB after warm-up (%d rounds), %ld KiB at the end\n", warm.rss_kib, warm_rounds,
              end.rss_kib);
  std::printf("soak: RSS every 20 cycles: %s KiB\n", rss_series.c_str());
  std::printf("soak: descriptors %d -> %d, children %d -> %d, zombies %d -> %d\n", warm.descriptors,
              end.descriptors, warm.children, end.children, warm.zombies, end.zombies);

  ASSERT_GT(warm.rss_kib, 0);
  // 2 MiB, or 10% when that is more: the sanitizer's allocator keeps growing its own books by
  // about 1 MiB over these rounds (a plain build stays flat within 20 KiB over 7000 rounds),
  // while a leak of 1 KiB per round would already pass the mark
  const long tolerance_kib = std::max(2048L, warm.rss_kib / 10);
  EXPECT_LE(end.rss_kib, warm.rss_kib + tolerance_kib);
  EXPECT_LE(end.descriptors, warm.descriptors);
  EXPECT_EQ(end.children, 0);
  EXPECT_EQ(end.zombies, 0);

  EXPECT_EQ(close_hopmon(run), 0);
  int tables = 0;
  EXPECT_EQ(output_fault(read_file(run.child.out_path), tables), "");
  EXPECT_GE(tables, wanted_rounds);
  EXPECT_EQ(read_file(run.child.err_path), "");
}

}  // namespace

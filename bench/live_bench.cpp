// The real hopmon binary on a private Xvfb, themed (nord), with a fast fake ping first on PATH:
// - idle: CPU per second over 10 s with the watch stopped, beside the floor of any idle X
//   client that wakes once a second (a bare Xlib loop: read the queue, one-second select);
// - motion burst: 1,000 pointer motions over the graph sent through XTEST (one xdotool run),
//   hopmon's and the server's CPU per motion (the server's share includes xdotool's requests);
// - backlog: 10,000 motions sent as fast as xdotool sends them (ten runs of 1,000), plain and
//   themed: how long after the last one hopmon and the server were last busy (drawn up), beside
//   how long the sending took;
// - memory: resident set after warm-up and after 2,000 rounds (250 example-data clicks of 8
//   rounds each) and 10,000 motions, sent in bursts that run ahead of the frames (mode 0) or
//   paced to them (mode 1); mode 2 runs ahead as well, after a warm-up that held one backlog of
//   the same size, which shows whether the growth of mode 0 is a high-water mark or a leak;
// - typing: hopmon's CPU for 600 keys typed into the host entry one per millisecond while its
//   text grows from 0 to 600 characters, beside the 600 that take it from 5,400 to 6,000 (a key
//   should cost the same at any length of the text).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/proc_cpu.h"
#include "support/hopmon.h"
#include "support/xvfb.h"

namespace {

// button centres and a point over the plot, in window coordinates
constexpr int stop_x = 535, stop_y = 562;
constexpr int example_x = 675, example_y = 562;
constexpr int entry_x = 360, entry_y = 562;

using Clock = std::chrono::steady_clock;

bool start(HopmonRun& run, bool themed = true) {
  const bool started = themed ? start_hopmon(run, {"--theme", "nord"}) : start_hopmon(run, {}, {"PANELKIT_THEME="});
  return started && wait_for_output(run, "HOST    ");
}

// Waits until hopmon has used no CPU for a quarter of a second: the queue is drained.
void wait_settled(pid_t pid) {
  std::int64_t last = process_cpu_ns(pid);
  for (int quiet = 0; quiet < 5;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t now = process_cpu_ns(pid);
    quiet = now - last < 100000 ? quiet + 1 : 0;
    last = now;
  }
}

// Waits until none of `pids` has been busy (over 50 us of CPU in a 2 ms poll) for a quarter of a
// second, and returns the end of the last poll in which one of them was.
Clock::time_point last_busy(std::initializer_list<pid_t> pids) {
  std::vector<std::int64_t> last;
  for (pid_t pid : pids) last.push_back(process_cpu_ns(pid));
  Clock::time_point busy = Clock::now();
  while (Clock::now() - busy < std::chrono::milliseconds(250)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::size_t i = 0;
    for (pid_t pid : pids) {
      const std::int64_t now = process_cpu_ns(pid);
      if (now - last[i] > 50'000) busy = Clock::now();
      last[i++] = now;
    }
  }
  return busy;
}

// `count` motions over the plot in one xdotool run, each to a new point.
bool move_over_graph(const HopmonRun& run, int count, int phase = 0) {
  std::vector<std::string> args;
  const std::string window = std::to_string(run.window);
  for (int i = 0; i < count; ++i) {
    const int k = i + phase;
    args.insert(args.end(), {"mousemove", "--window", window, std::to_string(100 + k % 800),
                             std::to_string(90 + (k * 7) % 150)});
  }
  return xdo(args);
}

// Motions sent ahead of the frames: every 1,000 in one xdotool run, without waiting for hopmon.
void motion_backlog(const HopmonRun& run, int count) {
  for (int i = 0; i < count / 1000; ++i) move_over_graph(run, 1000, 1000 * i);
}

bool click_example(const HopmonRun& run, int times) {
  std::vector<std::string> args;
  const std::string window = std::to_string(run.window);
  for (int i = 0; i < times; ++i)
    args.insert(args.end(), {"mousemove", "--window", window, std::to_string(example_x), std::to_string(example_y),
                             "click", "1"});
  return xdo(args);
}

// The idle floor: a child that only drains its X queue and waits up to a second on the
// connection, as an event loop with a one-second tick must.
pid_t start_idle_reference() {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  Display* display = XOpenDisplay(nullptr);
  if (!display) _exit(1);
  const int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout{1, 0};
    select(fd + 1, &readable, nullptr, nullptr, &timeout);
  }
}

void BM_IdleWatchStopped(benchmark::State& state) {
  HopmonRun run;
  if (!start(run) || !click_at(run, stop_x, stop_y)) {
    state.SkipWithError("hopmon did not start");
    return;
  }
  const pid_t reference = start_idle_reference();
  wait_settled(run.child.pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double per_second = 0, reference_per_second = 0;
  for (auto _ : state) {
    const std::int64_t before = process_cpu_ns(run.child.pid), reference_before = process_cpu_ns(reference);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    per_second = static_cast<double>(process_cpu_ns(run.child.pid) - before) / 10.0;
    reference_per_second = static_cast<double>(process_cpu_ns(reference) - reference_before) / 10.0;
  }
  kill(reference, SIGKILL);
  waitpid(reference, nullptr, 0);
  state.counters["cpu_us_per_s"] = per_second / 1e3;
  state.counters["floor_cpu_us_per_s"] = reference_per_second / 1e3;
  close_hopmon(run);
}

void BM_MotionBurstLive(benchmark::State& state) {
  HopmonRun run;
  if (!start(run) || !click_at(run, example_x, example_y)) {
    state.SkipWithError("hopmon did not start");
    return;
  }
  const pid_t server = shared_xvfb().pid;
  move_over_graph(run, 100);
  wait_settled(run.child.pid);
  double client = 0, server_cpu = 0;
  for (auto _ : state) {
    const std::int64_t c0 = process_cpu_ns(run.child.pid), s0 = process_cpu_ns(server);
    move_over_graph(run, 1000, 100);
    wait_settled(run.child.pid);
    client = static_cast<double>(process_cpu_ns(run.child.pid) - c0);
    server_cpu = static_cast<double>(process_cpu_ns(server) - s0);
  }
  state.counters["hopmon_us_per_motion"] = client / 1000 / 1e3;
  state.counters["server_us_per_motion"] = server_cpu / 1000 / 1e3;
  close_hopmon(run);
}

void BM_BacklogDrawnUp(benchmark::State& state) {
  HopmonRun run;
  if (!start(run, state.range(0) != 0) || !click_at(run, example_x, example_y)) {
    state.SkipWithError("hopmon did not start");
    return;
  }
  move_over_graph(run, 100);
  wait_settled(run.child.pid);
  double sending = 0, behind = 0;
  for (auto _ : state) {
    const Clock::time_point first = Clock::now();
    motion_backlog(run, 10000);
    const Clock::time_point sent = Clock::now();
    const Clock::time_point drawn = last_busy({run.child.pid, shared_xvfb().pid});
    sending = std::chrono::duration<double>(sent - first).count();
    behind = std::chrono::duration<double>(std::max(drawn, sent) - sent).count();
  }
  state.counters["sending_s"] = sending;
  state.counters["behind_s"] = behind;
  close_hopmon(run);
}

void BM_MemoryAfterRoundsAndMotions(benchmark::State& state) {
  HopmonRun run;
  if (!start(run)) {
    state.SkipWithError("hopmon did not start");
    return;
  }
  const pid_t pid = run.child.pid;
  // warm-up: example data, some motion over the graph, the table and the buttons
  click_example(run, 2);
  move_over_graph(run, 500);
  if (state.range(0) == 2) motion_backlog(run, 10000);
  wait_for_output(run, "example: ok", 2);
  wait_settled(pid);
  const long warm = process_rss_kib(pid);
  const long warm_anon = process_status_kib(pid, "RssAnon");
  long after = warm, after_rounds = warm, after_anon = warm_anon;
  for (auto _ : state) {
    click_example(run, 250);
    wait_for_output(run, "example: ok", 252, 120000);
    wait_settled(pid);
    after_rounds = process_rss_kib(pid);
    // paced: each hundred motions drawn before the next are sent, so Xlib's event queue stays
    // short; otherwise xdotool runs ahead and the queue holds the backlog
    if (state.range(0) == 1) {
      for (int i = 0; i < 100; ++i) {
        move_over_graph(run, 100, 100 * i);
        wait_settled(pid);
      }
    } else {
      motion_backlog(run, 10000);
    }
    wait_settled(pid);
    after = process_rss_kib(pid);
    after_anon = process_status_kib(pid, "RssAnon");
  }
  state.counters["rss_warm_kib"] = static_cast<double>(warm);
  state.counters["rss_after_rounds_kib"] = static_cast<double>(after_rounds);
  state.counters["rss_after_kib"] = static_cast<double>(after);
  state.counters["anon_warm_kib"] = static_cast<double>(warm_anon);
  state.counters["anon_after_kib"] = static_cast<double>(after_anon);
  state.counters["growth_pct"] = 100.0 * static_cast<double>(after - warm) / static_cast<double>(warm);
  close_hopmon(run);
}

void BM_TypingLive(benchmark::State& state) {
  HopmonRun run;
  // the watch stopped, so that no round runs between the keys
  if (!start(run) || !click_at(run, stop_x, stop_y) || !click_at(run, entry_x, entry_y)) {
    state.SkipWithError("hopmon did not start");
    return;
  }
  const pid_t pid = run.child.pid;
  const std::string window = std::to_string(run.window);
  std::vector<std::string> erase = {"key", "--window", window, "End"};
  for (int i = 0; i < 9; ++i) erase.push_back("BackSpace");  // the default "127.0.0.1"
  xdo(erase);
  // hopmon's CPU for `count` more characters typed `delay_ms` apart, once it has drawn them all
  auto type = [&](int count, int delay_ms) {
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back("127.0.0.1"[i % 9]);
    wait_settled(pid);
    const std::int64_t before = process_cpu_ns(pid);
    xdo({"type", "--window", window, "--delay", std::to_string(delay_ms), "--", text});
    wait_settled(pid);
    return static_cast<double>(process_cpu_ns(pid) - before);
  };
  double first = 0, last = 0;
  for (auto _ : state) {
    first = type(600, 1);
    for (int i = 0; i < 8; ++i) type(600, 0);  // up to 5,400 characters, unmeasured
    last = type(600, 1);
  }
  state.counters["first600_ms"] = first / 1e6;
  state.counters["last600_ms"] = last / 1e6;
  state.counters["last_over_first"] = first > 0 ? last / first : 0;
  close_hopmon(run);
}

}  // namespace

BENCHMARK(BM_IdleWatchStopped)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MotionBurstLive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BacklogDrawnUp)->Arg(0)->Arg(1)->ArgName("themed")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryAfterRoundsAndMotions)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(BM_TypingLive)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();

// Memory over a long watch, accelerated: 16 loopback hosts answering 0.042 ms, one round after
// another without the one-second wait, in-process on the main window (nord theme) with one
// pointer motion over the graph every third round, as a user who moves the mouse every 3 s.
// Each round records, updates the view and draws a frame, as the tick does; the motion draws
// one more. Resident set, heap in use and the drawing caches' entries are read at points that
// stand for 15 minutes, 1, 2, 4 and 8 hours of rounds (one a second), and every 5 minutes
// between them to find where the resident set stops growing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/watch.h"
#include "bench/alloc_count.h"
#include "bench/bench_window.h"
#include "bench/proc_cpu.h"
#include "bench/quiet_stdout.h"
#include "draw/font.h"
#include "draw/render_testing.h"

namespace {

constexpr int hosts = 16;

struct Reading {
  long round = 0;
  long rss_kib = 0;
  long heap_kib = 0;
  std::size_t widths = 0;
  std::size_t shapes = 0;
};

Reading read_now(long round) {
  return {round, process_rss_kib(getpid()), static_cast<long>(heap_in_use() / 1024), text_width_cache_size(),
          shape_cache_size()};
}

void watch_loopback_hosts() {
  std::string list;
  for (int i = 1; i <= hosts; ++i) list += "127.0.0." + std::to_string(i) + " ";
  main_window().host_entry->set_text(list);
  if (!parse_hosts()) std::abort();
}

void one_round(long round, const std::vector<double>& results) {
  record_round(results);
  update_view();
  redraw_frame();
  drain_events(session().display);
  if (round % 3 == 0) motion_frame(100 + static_cast<int>(round * 37 % 800), 90 + static_cast<int>(round * 7 % 150));
}

// Heap bytes per width entry while the cache fills for the first time: from the first reading
// to the last before it was emptied.
double bytes_per_width(const std::vector<Reading>& readings) {
  std::size_t last = 0;
  while (last + 1 < readings.size() && readings[last + 1].widths > readings[last].widths) ++last;
  const double entries = static_cast<double>(readings[last].widths) - static_cast<double>(readings[0].widths);
  if (entries <= 0) return 0;
  return static_cast<double>(readings[last].heap_kib - readings[0].heap_kib) * 1024.0 / entries;
}

void BM_LongWatchMemory(benchmark::State& state) {
  open_bench_window("nord");
  const int saved = silence_stdout();
  watch_loopback_hosts();
  const std::vector<double> results(hosts, 0.042);
  constexpr long minute = 60, step = 5 * minute, end = 8 * 60 * minute;
  // warm: the first minute of rounds
  long round = 0;
  for (; round < minute; ++round) one_round(round, results);
  std::vector<Reading> readings = {read_now(round)};
  for (auto _ : state) {
    while (round < end) {
      for (const long next = round + step; round < next; ++round) one_round(round, results);
      readings.push_back(read_now(round));
    }
  }
  restore_stdout(saved);

  auto at = [&](long r) { return readings[static_cast<std::size_t>((r - minute) / step)]; };
  const struct {
    const char* name;
    long round;
  } marks[] = {{"1min", minute}, {"15min", 15 * minute}, {"1h", 60 * minute}, {"2h", 120 * minute},
               {"4h", 240 * minute}, {"8h", end}};
  for (const auto& mark : marks) {
    state.counters[std::string("rss_kib_") + mark.name] = static_cast<double>(at(mark.round).rss_kib);
    state.counters[std::string("heap_kib_") + mark.name] = static_cast<double>(at(mark.round).heap_kib);
  }
  // where the resident set stopped growing: the first reading within 32 KiB of the largest
  long rss_max = 0;
  for (const Reading& r : readings) rss_max = std::max(rss_max, r.rss_kib);
  const long level_round =
      std::find_if(readings.begin(), readings.end(), [&](const Reading& r) { return r.rss_kib >= rss_max - 32; })
          ->round;
  std::size_t widths_max = 0;
  for (const Reading& r : readings) widths_max = std::max(widths_max, r.widths);
  state.counters["rss_max_kib"] = static_cast<double>(rss_max);
  state.counters["rss_level_from_min"] = static_cast<double>(level_round) / minute;
  state.counters["rss_growth_kib_4h_to_8h"] = static_cast<double>(readings.back().rss_kib - at(240 * minute).rss_kib);
  state.counters["width_entries_max"] = static_cast<double>(widths_max);
  state.counters["width_entries_per_round"] =
      static_cast<double>(at(60 * minute).widths - at(minute).widths) / (59.0 * minute);
  state.counters["bytes_per_width_entry"] = bytes_per_width(readings);
  state.counters["shape_entries_8h"] = static_cast<double>(readings.back().shapes);
}

}  // namespace

BENCHMARK(BM_LongWatchMemory)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();

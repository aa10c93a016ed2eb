// Cost of the frame redraw that runs on every pointer motion: the warm redraw_frame of the
// main window on a private Xvfb, unthemed and themed, and a burst of 1,000 motion events over
// the graph dispatched and redrawn as the event loop does. Counters: heap allocations per frame
// (operator new calls), shapes rasterised per frame (0 once warm), client and server CPU per
// frame from /proc, and the frames of the burst after which more heap was in use than after the
// frame before. Memory: heap in use and resident set once warm and after 2,000 rounds (250
// example-data loads of 8 rounds) and 10,000 motions. Server memory: the most that the shapes
// kept in the server (draw/stored_shapes.h) held at once, in the default window and in a
// 3840x2160 one, over example-data loads, motions, the entry focused and a resize.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "bench/alloc_count.h"
#include "bench/bench_window.h"
#include "bench/proc_cpu.h"
#include "draw/render_testing.h"
#include "draw/stored_shapes.h"
#include "shell/theme.h"
#include "support/xvfb.h"

namespace {

void report(benchmark::State& state, long frames, long allocated, std::size_t rasterised) {
  state.counters["allocs/frame"] = static_cast<double>(allocated) / static_cast<double>(frames);
  state.counters["rasterised/frame"] = static_cast<double>(rasterised) / static_cast<double>(frames);
}

void redraw(benchmark::State& state, const std::string& theme) {
  open_bench_window(theme);
  Session& s = session();
  const long allocated_before = allocation_count();
  const std::size_t rasterised_before = shape_rasterise_count();
  long frames = 0;
  for (auto _ : state) {
    redraw_frame();
    // wait for the server, so that its work counts in the frame's time
    XSync(s.display, False);
    ++frames;
  }
  report(state, frames, allocation_count() - allocated_before, shape_rasterise_count() - rasterised_before);
}

void BM_RedrawFrameUnthemed(benchmark::State& state) { redraw(state, ""); }
void BM_RedrawFrameThemed(benchmark::State& state) { redraw(state, "nord"); }

// 1,000 motions over the plot, each dispatched and followed by a redraw, as the event loop does.
void motion_burst(benchmark::State& state, const std::string& theme) {
  open_bench_window(theme);
  Session& s = session();
  // a first pass over the same points: each read-out text then has its text-width cache entry
  for (int i = 0; i < 1000; ++i) motion_frame(100 + i % 800, 90 + i % 150);
  XSync(s.display, False);
  const long allocated_before = allocation_count();
  const std::size_t rasterised_before = shape_rasterise_count();
  CpuSpan span(shared_xvfb().pid);
  long frames = 0;
  long growing = 0;
  for (auto _ : state) {
    std::size_t last = heap_in_use();
    for (int i = 0; i < 1000; ++i) {
      motion_frame(100 + i % 800, 90 + i % 150);
      const std::size_t now = heap_in_use();
      growing += now > last;
      last = now;
      ++frames;
    }
    XSync(s.display, False);
  }
  report(state, frames, allocation_count() - allocated_before, shape_rasterise_count() - rasterised_before);
  state.counters["client_us"] = span.client_ns() / static_cast<double>(frames) / 1e3;
  state.counters["server_us"] = span.server_ns() / static_cast<double>(frames) / 1e3;
  state.counters["growing_frames"] = static_cast<double>(growing);
}

void BM_MotionBurstUnthemed(benchmark::State& state) { motion_burst(state, ""); }
void BM_MotionBurstThemed(benchmark::State& state) { motion_burst(state, "nord"); }

void BM_MemoryAfterRoundsAndMotions(benchmark::State& state) {
  open_bench_window("nord");
  Session& s = session();
  auto motions = [&](int count) {
    for (int i = 0; i < count; ++i) motion_frame(100 + i % 800, 90 + (i * 7) % 150);
    XSync(s.display, False);
  };
  show_example_data_quietly();
  motions(500);
  const std::size_t heap_warm = heap_in_use();
  const long rss_warm = process_rss_kib(getpid());
  for (auto _ : state) {
    for (int i = 0; i < 250; ++i) show_example_data_quietly();
    motions(10000);
  }
  state.counters["heap_warm_kib"] = static_cast<double>(heap_warm) / 1024;
  state.counters["heap_after_kib"] = static_cast<double>(heap_in_use()) / 1024;
  state.counters["rss_warm_kib"] = static_cast<double>(rss_warm);
  state.counters["rss_after_kib"] = static_cast<double>(process_rss_kib(getpid()));
}

void BM_ServerMemory(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  // the windows measured before keep what they hold until their display closes
  if (session().display) XCloseDisplay(session().display);
  session().display = nullptr;
  open_bench_window("nord", width, height);
  Session& s = session();
  reset_most_stored_bytes();
  for (auto _ : state) {
    show_example_data_quietly();
    for (int i = 0; i < 2000; ++i) motion_frame(100 + i % 800, 90 + (i * 7) % 150);
    // the entry focused, then the pointer below the widgets
    XEvent press{};
    press.type = ButtonPress;
    press.xbutton.display = s.display;
    press.xbutton.window = s.window;
    press.xbutton.x = 200;
    press.xbutton.y = 560;
    press.xbutton.button = 1;
    dispatch_input(press);
    for (int i = 0; i < 100; ++i) motion_frame(100 + i, 640);
    XResizeWindow(s.display, s.window, width - 40, height - 40);
    XSync(s.display, False);
    for (int i = 0; i < 100; ++i) motion_frame(100 + i % 800, 90 + (i * 7) % 150);
  }
  state.counters["server_most_kib"] = static_cast<double>(most_stored_bytes()) / 1024;
  state.counters["server_end_kib"] = static_cast<double>(stored_bytes()) / 1024;
  state.counters["bound_kib"] = static_cast<double>(stored_limit_bytes) / 1024;
}

}  // namespace

BENCHMARK(BM_RedrawFrameUnthemed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MotionBurstUnthemed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RedrawFrameThemed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MotionBurstThemed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryAfterRoundsAndMotions)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ServerMemory)->Args({960, 680})->Args({3840, 2160})->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();

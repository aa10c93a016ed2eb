// Cost of the frame redraw that runs on every pointer motion: the warm redraw_frame of the
// main window on a private Xvfb, unthemed and themed, and a burst of 1,000 motion events over
// the graph dispatched and redrawn as the event loop does. Counters: heap allocations per frame
// (operator new calls) and shapes rasterised per frame (0 once warm).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/actions.h"
#include "app/dispatch.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/startup.h"
#include "draw/render.h"
#include "shell/theme.h"
#include "support/xvfb.h"

static std::atomic<long> allocations{0};

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::string opened_theme = "?";

// Opens a fresh main window in the given look (empty: unthemed) with the example data shown.
void prepare(const std::string& theme) {
  if (opened_theme == theme) return;
  shared_xvfb();
  const Theme* row = theme.empty() ? nullptr : find_theme(theme);
  reset_rounded_look();
  set_current_theme(row);
  apply_theme_style(row);
  session() = Session{};
  session().options.theme = row;
  if (open_main_window() != 0) std::abort();
  build_main_window();
  Session& s = session();
  XWindowAttributes a;
  do {
    XSync(s.display, False);
    XGetWindowAttributes(s.display, s.window, &a);
  } while (a.map_state != IsViewable);
  // the actions report on standard output; keep the benchmark's own output readable
  std::FILE* saved = std::freopen("/dev/null", "w", stdout);
  (void)saved;
  show_example_data();
  std::freopen("/dev/tty", "w", stdout) || std::freopen("/dev/stderr", "w", stdout);
  main_window().graph->handle_motion(400, 150);
  for (int i = 0; i < 3; ++i) redraw_frame();
  XSync(s.display, False);
  opened_theme = theme;
}

void report(benchmark::State& state, long frames, long allocated, std::size_t rasterised) {
  state.counters["allocs/frame"] = static_cast<double>(allocated) / static_cast<double>(frames);
  state.counters["rasterised/frame"] = static_cast<double>(rasterised) / static_cast<double>(frames);
}

void redraw(benchmark::State& state, const std::string& theme) {
  prepare(theme);
  Session& s = session();
  const long allocated_before = allocations.load();
  const std::size_t rasterised_before = shape_rasterise_count();
  long frames = 0;
  for (auto _ : state) {
    redraw_frame();
    // wait for the server, so that its work counts in the frame's time
    XSync(s.display, False);
    ++frames;
  }
  report(state, frames, allocations.load() - allocated_before, shape_rasterise_count() - rasterised_before);
}

void BM_RedrawFrameUnthemed(benchmark::State& state) { redraw(state, ""); }
void BM_RedrawFrameThemed(benchmark::State& state) { redraw(state, "nord"); }

// 1,000 motions over the plot, each dispatched and followed by a redraw, as the event loop does.
void motion_burst(benchmark::State& state, const std::string& theme) {
  prepare(theme);
  Session& s = session();
  XEvent motion{};
  motion.type = MotionNotify;
  motion.xmotion.display = s.display;
  motion.xmotion.window = s.window;
  const long allocated_before = allocations.load();
  const std::size_t rasterised_before = shape_rasterise_count();
  long frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      motion.xmotion.x = 100 + (i % 800);
      motion.xmotion.y = 90 + (i % 150);
      dispatch_input(motion);
      redraw_frame();
      ++frames;
    }
    XSync(s.display, False);
  }
  report(state, frames, allocations.load() - allocated_before, shape_rasterise_count() - rasterised_before);
}

void BM_MotionBurstUnthemed(benchmark::State& state) { motion_burst(state, ""); }
void BM_MotionBurstThemed(benchmark::State& state) { motion_burst(state, "nord"); }

}  // namespace

BENCHMARK(BM_RedrawFrameUnthemed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MotionBurstUnthemed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RedrawFrameThemed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MotionBurstThemed)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();

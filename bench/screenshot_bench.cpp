// Cost of the self-screenshot of the 960x680 main window with the example data on a private Xvfb,
// unthemed and in nord, written to a temporary file: the program's own picture (the frame drawn
// into a pixmap and read from there, as --screenshot takes it) beside the window read back
// (capture_window_png). Time is the wall time per capture, 300 ms settle pause included; CPU is
// this process's CPU time per capture (the pause costs none). Counters: wall time past the pause
// (the frame, the read-back, the pixel conversion and the PNG write), the X server's CPU per
// capture from /proc, and the file's size.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "bench/bench_window.h"
#include "bench/proc_cpu.h"
#include "shell/screenshot.h"
#include "support/xvfb.h"

namespace {

// The pause capture_window_png takes before each read-back; a window that is not solid black
// is read once, so one pause per capture.
constexpr double settle_ms = 300;

enum class Way { own_picture, read_back };

bool capture_once(Way way, const std::string& path, std::string& error) {
  Session& s = session();
  if (way == Way::own_picture)
    return capture_png(
        s.display,
        [&](Picture& picture, std::string& taken_error) {
          return take_own_picture(s.display, s.window, draw_frame_into, picture, taken_error);
        },
        path, error);
  XLockDisplay(s.display);
  const bool written = capture_window_png(s.display, s.window, 0, 0, path, error);
  XUnlockDisplay(s.display);
  return written;
}

void capture(benchmark::State& state, const std::string& theme, Way way) {
  open_bench_window(theme);
  const std::string path = "/tmp/hopmon-screenshot-bench-" + std::to_string(getpid()) + ".png";
  std::string error;
  CpuSpan span(shared_xvfb().pid);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!capture_once(way, path, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  const double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double captures = static_cast<double>(state.iterations());
  struct stat file{};
  const bool sized = stat(path.c_str(), &file) == 0;
  std::remove(path.c_str());
  if (captures == 0) return;
  state.counters["past_settle_ms"] = wall_ms / captures - settle_ms;
  state.counters["server_cpu_ms"] = span.server_ns() / captures / 1e6;
  if (sized) state.counters["png_mib"] = static_cast<double>(file.st_size) / (1024 * 1024);
}

void BM_CaptureOwnPictureUnthemed(benchmark::State& state) { capture(state, "", Way::own_picture); }
void BM_CaptureOwnPictureThemed(benchmark::State& state) { capture(state, "nord", Way::own_picture); }
void BM_CaptureWindowPngUnthemed(benchmark::State& state) { capture(state, "", Way::read_back); }
void BM_CaptureWindowPngThemed(benchmark::State& state) { capture(state, "nord", Way::read_back); }

}  // namespace

BENCHMARK(BM_CaptureOwnPictureUnthemed)
    ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CaptureOwnPictureThemed)
    ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK(BM_CaptureWindowPngUnthemed)
    ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CaptureWindowPngThemed)
    ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();

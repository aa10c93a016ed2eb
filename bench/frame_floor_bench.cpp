// The themed frame against its floor. The floor client replays the X traffic that the design
// fixes for a themed 960x680 frame and nothing else: for each of the thirteen anti-aliased
// shapes (graph panel, seven header boxes, entry, four buttons) one geometry query, one read-back
// of its clipped image rectangle and one upload of it, then the three clears, a flush and the
// retained mode's copy of the window into the back buffer. In the same run on the same Xvfb,
// hopmon's warm redraw_frame is measured with and without a theme. Counters per frame, from
// /proc: client_us and server_us (CPU), total_us, and vs_floor (total over the floor's total).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "bench/bench_window.h"
#include "bench/proc_cpu.h"
#include "draw/backbuffer.h"
#include "shell/theme.h"
#include "support/xvfb.h"

namespace {

constexpr int window_width = 960;
constexpr int window_height = 680;
constexpr int margin = 24;  // |shadow offset| + blur + 2

struct ShapeRect {
  int x0, y0, w, h;
};
// the shapes of a themed frame with the example data shown, in drawing order
const ShapeRect frame_shapes[] = {
    {20, 70, 920, 220},                                                            // graph panel
    {22, 301, 160, 19},  {182, 301, 90, 19}, {272, 301, 90, 19}, {362, 301, 90, 19},  // headers
    {452, 301, 90, 19},  {542, 301, 70, 19}, {612, 301, 330, 19},
    {70, 545, 300, 34},                                                            // entry
    {385, 545, 100, 34}, {495, 545, 80, 34}, {585, 545, 180, 34}, {775, 545, 165, 34},  // buttons
};

double floor_total_ns = 0;

void report(benchmark::State& state, const CpuSpan& span, long frames) {
  const double client = span.client_ns() / static_cast<double>(frames);
  const double server = span.server_ns() / static_cast<double>(frames);
  state.counters["client_us"] = client / 1e3;
  state.counters["server_us"] = server / 1e3;
  state.counters["total_us"] = (client + server) / 1e3;
  if (floor_total_ns > 0) state.counters["vs_floor"] = (client + server) / floor_total_ns;
}

struct FloorClient {
  Display* display = nullptr;
  Window window = 0;
  Pixmap back = 0;
  GC gc = nullptr;
  std::vector<std::uint32_t> pixels;
};

FloorClient open_floor() {
  FloorClient f;
  f.display = XOpenDisplay(nullptr);
  if (!f.display) std::abort();
  const int screen = DefaultScreen(f.display);
  f.window = XCreateSimpleWindow(f.display, RootWindow(f.display, screen), 0, 0, window_width, window_height, 0,
                                 0, 0x2e3440);
  XMapWindow(f.display, f.window);
  wait_viewable(f.display, f.window);
  f.back = XCreatePixmap(f.display, f.window, window_width, window_height, DefaultDepth(f.display, screen));
  f.gc = DefaultGC(f.display, screen);
  f.pixels.assign(static_cast<std::size_t>(window_width) * window_height, 0x88c0d0);
  return f;
}

void floor_shape(FloorClient& f, const ShapeRect& s) {
  Window root;
  int gx, gy;
  unsigned gw, gh, border, depth;
  if (!XGetGeometry(f.display, f.window, &root, &gx, &gy, &gw, &gh, &border, &depth)) std::abort();
  const int dx = s.x0 - margin, dy = s.y0 - margin;
  const int cx0 = std::max(dx, 0), cy0 = std::max(dy, 0);
  const int cx1 = std::min(static_cast<int>(gw), dx + s.w + 2 * margin);
  const int cy1 = std::min(static_cast<int>(gh), dy + s.h + 2 * margin);
  const unsigned cw = static_cast<unsigned>(cx1 - cx0), ch = static_cast<unsigned>(cy1 - cy0);
  XImage* read = XGetImage(f.display, f.window, cx0, cy0, cw, ch, AllPlanes, ZPixmap);
  if (!read) std::abort();
  XDestroyImage(read);
  const int screen = DefaultScreen(f.display);
  XImage* image = XCreateImage(f.display, DefaultVisual(f.display, screen), DefaultDepth(f.display, screen),
                               ZPixmap, 0, reinterpret_cast<char*>(f.pixels.data()), cw, ch, 32, 0);
  image->byte_order = LSBFirst;
  XPutImage(f.display, f.window, f.gc, image, 0, 0, cx0, cy0, cw, ch);
  image->data = nullptr;
  XDestroyImage(image);
}

void floor_frame(FloorClient& f) {
  XClearArea(f.display, f.window, 20, 40, 920, 26, False);
  XClearArea(f.display, f.window, 20, 600, 920, 28, False);
  XClearArea(f.display, f.window, 70, 545, 300, 34, False);
  for (const ShapeRect& s : frame_shapes) floor_shape(f, s);
  XFlush(f.display);
  XCopyArea(f.display, f.window, f.back, f.gc, 0, 0, window_width, window_height, 0, 0);
}

void BM_FloorFrame(benchmark::State& state) {
  const pid_t server = shared_xvfb().pid;
  FloorClient f = open_floor();
  for (int i = 0; i < 3; ++i) floor_frame(f);
  XSync(f.display, False);
  CpuSpan span(server);
  long frames = 0;
  for (auto _ : state) {
    floor_frame(f);
    XSync(f.display, False);
    ++frames;
  }
  floor_total_ns = (span.client_ns() + span.server_ns()) / static_cast<double>(frames);
  report(state, span, frames);
  // out of the way of the windows measured next
  XCloseDisplay(f.display);
}

void hopmon_frame(benchmark::State& state, const std::string& theme) {
  open_bench_window(theme);
  Session& s = session();
  CpuSpan span(shared_xvfb().pid);
  long frames = 0;
  for (auto _ : state) {
    redraw_frame();
    XSync(s.display, False);
    ++frames;
  }
  report(state, span, frames);
}

void BM_HopmonFrameUnthemed(benchmark::State& state) { hopmon_frame(state, ""); }
void BM_HopmonFrameThemed(benchmark::State& state) { hopmon_frame(state, "nord"); }

}  // namespace

BENCHMARK(BM_FloorFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_HopmonFrameUnthemed)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_HopmonFrameThemed)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();

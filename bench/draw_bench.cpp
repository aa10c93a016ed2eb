// Costs of the drawing engine's hot paths: rasterising a shape on a cache miss, drawing a
// cached shape into a window on a private Xvfb, and measuring text through the width cache.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdlib>

#include "bench/alloc_count.h"
#include "draw/colour.h"
#include "draw/font.h"
#include "draw/raster.h"
#include "draw/render.h"
#include "draw/render_testing.h"
#include "shell/theme.h"
#include "support/xvfb.h"

namespace {

// The size and radius of the panel that BM_RenderWarmPanel draws (940 - 20 = 920 by 290 - 70 =
// 220, radius 18), so that the cost of a miss can be set beside that of a warm draw.
ShapeKey panel_key() {
  ShapeKey key;
  key.w = 920;
  key.h = 220;
  key.radius = 18;
  key.edge = 1;
  key.shadow_offset = 6;
  key.shadow_blur = 16;
  key.shadow_alpha = 0.45;
  key.top = {23, 27, 33};
  key.bottom = {12, 16, 22};
  key.border = {48, 54, 61};
  key.background = {13, 17, 23};
  return key;
}

ShapeKey button_key() {
  ShapeKey key = panel_key();
  key.w = 100;
  key.h = 34;
  key.radius = 8;
  // Half the panel's 0.45, as BM_RenderWarmButton passes a shadow of 0.5 against the panel's 1.0.
  key.shadow_alpha = 0.225;
  return key;
}

// A private server with one mapped window in the dark theme's rounded look.
struct Target {
  Xvfb server;
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;

  // A failed start or connection returns early with display and font still null, which the
  // benchmarks test before they draw or measure.
  Target() {
    if (!start_xvfb(server, "1280x1024x24")) return;
    display = XOpenDisplay(server.name.c_str());
    if (!display) return;
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 960, 680, 0, 0,
                                 alloc_rgb(display, screen, 13, 17, 23));
    XMapWindow(display, window);
    XSync(display, False);
    gc = DefaultGC(display, screen);
    font = open_font(display, "-misc-fixed-medium-r-normal--13-*");
    set_current_theme(find_theme("github-dark"));
    apply_theme_style(current_theme());
  }
  ~Target() {
    // Closing the display still talks to the server, so it comes before the server is stopped.
    if (display) XCloseDisplay(display);
    stop_xvfb(server);
  }
};

// Built on first use and shared from then on; the rasterising benchmarks never call it and so need
// no server.
Target& target() {
  static Target t;
  return t;
}

// Calls the rasteriser directly, past any cache and without a display, so each iteration pays for
// the whole shape.
void rasterise(benchmark::State& state, const ShapeKey& key) {
  for (auto _ : state) benchmark::DoNotOptimize(rasterise_argb(key));
  state.SetItemsProcessed(state.iterations());
}

void BM_RasterisePanel(benchmark::State& state) { rasterise(state, panel_key()); }
void BM_RasteriseButton(benchmark::State& state) { rasterise(state, button_key()); }

void render_warm(benchmark::State& state, int x0, int y0, int x1, int y1, int radius, double shadow) {
  Target& t = target();
  if (!t.display) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const Rgb top{23, 27, 33};
  const Rgb bottom{12, 16, 22};
  const Rgb border{48, 54, 61};
  auto draw = [&] { return render_shape(t.display, t.window, t.gc, x0, y0, x1, y1, radius, top, bottom, border, shadow); };
  draw();  // rasterised and cached once
  // Both counts are taken after the first draw, which keeps its one-time work out of the
  // per-iteration figures.
  const std::size_t rasterised = shape_rasterise_count();
  const long allocations_before = allocation_count();
  for (auto _ : state) {
    // Runs inside the timed loop, so its cost is part of each iteration.
    clear_composited_areas(t.display, t.window);
    benchmark::DoNotOptimize(draw());
  }
  // Outside the timed loop: it waits for the drawing still queued, which would otherwise run on
  // into the next benchmark.
  XSync(t.display, False);
  // The average divides the total by the iterations: 2,000 allocations over 1,000 iterations show
  // as 2.
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(allocation_count() - allocations_before),
                         benchmark::Counter::kAvgIterations);
  // A changed count means that some draw in the loop missed the cache, so the time is not a warm
  // one and the run is reported as an error.
  if (shape_rasterise_count() != rasterised) state.SkipWithError("warm draw rasterised again");
}

void BM_RenderWarmPanel(benchmark::State& state) { render_warm(state, 20, 70, 940, 290, 18, 1.0); }
void BM_RenderWarmButton(benchmark::State& state) { render_warm(state, 385, 545, 485, 579, 8, 0.5); }

void BM_TextWidthCacheHit(benchmark::State& state) {
  Target& t = target();
  if (!t.font) {
    state.SkipWithError("no font");
    return;
  }
  const std::string caption = "Show example data";
  // Measured once before the loop, so that the timed calls find the caption in the cache.
  text_width(t.font, caption);
  for (auto _ : state) benchmark::DoNotOptimize(text_width(t.font, caption));
}

}  // namespace

BENCHMARK(BM_RasterisePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasteriseButton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWarmPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWarmButton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextWidthCacheHit);

BENCHMARK_MAIN();

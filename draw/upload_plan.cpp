// Uploads as fills and images. A fill costs a foreground change and a rectangle (about 36
// bytes, less when colours repeat), an image 4 bytes a pixel and a header of 24: runs shorter
// than min_run stay in the image data, and gaps narrower than merge_gap between image spans
// are sent along rather than starting another image.
#include "draw/upload_plan.h"

#include <algorithm>

namespace {

constexpr int min_run = 8;
constexpr int merge_gap = 6;

struct Grid {
  const std::uint32_t* pixels;
  int w, h;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * w + x; }
};

// Grows `open` by `run` when the run continues it: in the next row with the same columns
// (down), or in the next column with the same rows.
bool continues(PixelRect& open, const PixelRect& run, bool down) {
  if (down) {
    if (open.x0 != run.x0 || open.x1 != run.x1 || open.y1 != run.y0) return false;
    open.y1 = run.y1;
  } else {
    if (open.y0 != run.y0 || open.y1 != run.y1 || open.x1 != run.x0) return false;
    open.x1 = run.x1;
  }
  return true;
}

// A run of one colour: it extends an open fill it continues, or starts one; either way the
// fill stays open for the next row or column.
void add_fill(UploadPlan& plan, const PixelRect& run, std::uint32_t rgb, bool down) {
  for (std::size_t i : plan.open)
    if (plan.fills[i].rgb == rgb && continues(plan.fills[i].rect, run, down)) {
      plan.next_open.push_back(i);
      return;
    }
  plan.next_open.push_back(plan.fills.size());
  plan.fills.push_back({run, rgb});
}

// The same for a span of image pixels, which continues downwards only.
void add_image(UploadPlan& plan, const PixelRect& span) {
  for (std::size_t i : plan.open)
    if (continues(plan.images[i], span, true)) {
      plan.next_open.push_back(i);
      return;
    }
  plan.next_open.push_back(plan.images.size());
  plan.images.push_back(span);
}

void next_line(UploadPlan& plan) {
  plan.open.swap(plan.next_open);
  plan.next_open.clear();
}

void cover(UploadPlan& plan, const Grid& g, const PixelRect& r) {
  for (int y = r.y0; y < r.y1; ++y) std::fill_n(plan.covered.begin() + g.index(r.x0, y), r.width(), 1);
}

// Runs of one colour along each row, at least min_run long; a run below one of the same
// columns and colour extends it.
void row_runs(const Grid& g, UploadPlan& plan) {
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w;) {
      int end = x + 1;
      while (end < g.w && g.at(end, y) == g.at(x, y)) ++end;
      if (end - x >= min_run) {
        const PixelRect run{x, y, end, y + 1};
        add_fill(plan, run, g.at(x, y), true);
        cover(plan, g, run);
      }
      x = end;
    }
    next_line(plan);
  }
  plan.open.clear();
}

// Runs of one colour down each column among the pixels the row runs left; a run beside one of
// the same rows and colour extends it.
void column_runs(const Grid& g, UploadPlan& plan) {
  const std::size_t first = plan.fills.size();
  for (int x = 0; x < g.w; ++x) {
    for (int y = 0; y < g.h;) {
      if (plan.covered[g.index(x, y)]) {
        ++y;
        continue;
      }
      int end = y + 1;
      while (end < g.h && !plan.covered[g.index(x, end)] && g.at(x, end) == g.at(x, y)) ++end;
      if (end - y >= min_run) add_fill(plan, {x, y, x + 1, end}, g.at(x, y), false);
      y = end;
    }
    next_line(plan);
  }
  plan.open.clear();
  for (std::size_t i = first; i < plan.fills.size(); ++i) cover(plan, g, plan.fills[i].rect);
}

// What the fills left, as rectangles: the spans of each row, a span under one of the same
// columns joined to it.
void image_rects(const Grid& g, UploadPlan& plan) {
  for (int y = 0; y < g.h; ++y) {
    const std::uint8_t* covered = plan.covered.data() + g.index(0, y);
    for (int x = 0; x < g.w;) {
      if (covered[x]) {
        ++x;
        continue;
      }
      // a span ends at a gap of merge_gap covered pixels or at the row's end
      int end = x + 1;
      for (;;) {
        while (end < g.w && !covered[end]) ++end;
        int next = end;
        while (next < g.w && covered[next] && next - end < merge_gap) ++next;
        if (next == end || next >= g.w || covered[next]) break;
        end = next;
      }
      add_image(plan, {x, y, end, y + 1});
      x = end;
    }
    next_line(plan);
  }
  plan.open.clear();
}

}  // namespace

void plan_upload(const std::uint32_t* pixels, const PixelRect& r, UploadPlan& plan) {
  plan.fills.clear();
  plan.images.clear();
  plan.open.clear();
  plan.next_open.clear();
  if (r.empty()) return;
  const Grid g{pixels, r.width(), r.height()};
  plan.covered.assign(static_cast<std::size_t>(g.w) * g.h, 0);
  row_runs(g, plan);
  column_runs(g, plan);
  image_rects(g, plan);
  auto placed = [&](const PixelRect& p) { return PixelRect{p.x0 + r.x0, p.y0 + r.y0, p.x1 + r.x0, p.y1 + r.y0}; };
  for (PlannedFill& f : plan.fills) f.rect = placed(f.rect);
  for (PixelRect& p : plan.images) p = placed(p);
  // fills of one colour never overlap those of another, so any order draws the same
  std::sort(plan.fills.begin(), plan.fills.end(),
            [](const PlannedFill& a, const PlannedFill& b) { return a.rgb < b.rgb; });
}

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

// Extends the open rectangle that `grows` says `run` continues, or starts one; either way it
// stays open for the next row or column.
template <typename Rect, typename Grows>
void add_open(std::vector<Rect>& rects, UploadPlan& plan, const Rect& run, Grows grows) {
  for (std::size_t i : plan.open)
    if (grows(rects[i], run)) {
      plan.next_open.push_back(i);
      return;
    }
  plan.next_open.push_back(rects.size());
  rects.push_back(run);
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
  auto grows = [](PlannedFill& f, const PlannedFill& run) {
    if (f.rgb != run.rgb || f.rect.x0 != run.rect.x0 || f.rect.x1 != run.rect.x1) return false;
    f.rect.y1 = run.rect.y1;
    return true;
  };
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w;) {
      int end = x + 1;
      while (end < g.w && g.at(end, y) == g.at(x, y)) ++end;
      if (end - x >= min_run) {
        const PixelRect run{x, y, end, y + 1};
        add_open(plan.fills, plan, PlannedFill{run, g.at(x, y)}, grows);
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
  auto grows = [](PlannedFill& f, const PlannedFill& run) {
    if (f.rgb != run.rgb || f.rect.y0 != run.rect.y0 || f.rect.y1 != run.rect.y1) return false;
    f.rect.x1 = run.rect.x1;
    return true;
  };
  for (int x = 0; x < g.w; ++x) {
    for (int y = 0; y < g.h;) {
      if (plan.covered[g.index(x, y)]) {
        ++y;
        continue;
      }
      int end = y + 1;
      while (end < g.h && !plan.covered[g.index(x, end)] && g.at(x, end) == g.at(x, y)) ++end;
      if (end - y >= min_run) add_open(plan.fills, plan, PlannedFill{{x, y, x + 1, end}, g.at(x, y)}, grows);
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
  auto grows = [](PixelRect& r, const PixelRect& span) {
    if (r.x0 != span.x0 || r.x1 != span.x1) return false;
    r.y1 = span.y1;
    return true;
  };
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
      add_open(plan.images, plan, PixelRect{x, y, end, y + 1}, grows);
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

// Planning a shape image: where its ink lies and which uniform opaque middle may be filled
// instead of blended. Pure pixel computation, no X.
#include "draw/shape_plan.h"

#include <algorithm>

namespace {

// Below this many uniform pixels, three more round trips cost more than the pixels they spare.
constexpr long split_min_fill = 16384;

// The run of opaque pixels equal to the row's middle one, as [x0, x1); empty when the middle
// pixel is not opaque.
void middle_run(const std::uint32_t* row, int width, int& x0, int& x1) {
  // The width must be positive, which plan_shape checks. For an even width this is the pixel right
  // of centre: 150 of 300.
  const int mid = width / 2;
  // Both ends start at the middle, so returning early leaves an empty run. Otherwise the second
  // loop takes in the middle pixel itself, and x1 ends at least one past it.
  x0 = x1 = mid;
  const std::uint32_t p = row[mid];
  if (p >> 24 != 255) return;
  while (x0 > 0 && row[x0 - 1] == p) --x0;
  while (x1 < width && row[x1] == p) ++x1;
}

// Tests one row over [x0, x1); an empty range counts as transparent.
bool transparent(const ShapeImage& image, int y, int x0, int x1) {
  const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
  for (int x = x0; x < x1; ++x)
    if (row[x] >> 24 != 0) return false;
  return true;
}

PixelRect ink_of(const ShapeImage& image) {
  // Starts inside out, so the first inked row sets every side through min and max. A wholly
  // transparent image leaves it that way.
  PixelRect ink{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
    int x0 = 0;
    while (x0 < image.width && row[x0] >> 24 == 0) ++x0;
    if (x0 == image.width) continue;
    // The scan from the right needs no bound, because it stops at the inked pixel x0 at the
    // latest.
    int x1 = image.width;
    while (row[x1 - 1] >> 24 == 0) --x1;
    ink = {std::min(ink.x0, x0), std::min(ink.y0, y), std::max(ink.x1, x1), y + 1};
  }
  return ink;
}

// The middle run of row y, as middle_run gives it.
void row_middle_run(const ShapeImage& image, int y, int& x0, int& x1) {
  middle_run(image.pixels.data() + static_cast<std::size_t>(y) * image.width, image.width, x0, x1);
}

bool has_middle_run(const ShapeImage& image, int y) {
  int x0 = 0, x1 = 0;
  row_middle_run(image, y, x0, x1);
  return x0 != x1;
}

// The longest block of consecutive rows that all have a middle run, as [y0, y1); the first of
// equally long ones, empty when no row has one.
void longest_run_block(const ShapeImage& image, int& y0, int& y1) {
  y0 = y1 = 0;
  for (int y = 0; y < image.height;) {
    if (!has_middle_run(image, y)) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < image.height && has_middle_run(image, end)) ++end;
    if (end - y > y1 - y0) {
      y0 = y;
      y1 = end;
    }
    y = end;
  }
}

// The columns that the middle runs of rows [y0, y1) all share.
void shared_columns(const ShapeImage& image, int y0, int y1, int& x0, int& x1) {
  x0 = 0;
  x1 = image.width;
  for (int y = y0; y < y1; ++y) {
    int a = 0, b = 0;
    row_middle_run(image, y, a, b);
    x0 = std::max(x0, a);
    x1 = std::min(x1, b);
  }
}

// The filled middle's rows grouped by colour, top to bottom.
void colour_bands(const ShapeImage& image, ShapePlan& plan) {
  for (int y = plan.y0; y < plan.y1; ++y) {
    const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * image.width + plan.x0] & 0xffffff;
    if (!plan.bands.empty() && plan.bands.back().pixel == pixel)
      plan.bands.back().y1 = y + 1;
    else
      plan.bands.push_back({y, y + 1, pixel});
  }
}

}  // namespace

ShapePlan plan_shape(const ShapeImage& image) {
  ShapePlan plan;
  const int w = image.width;
  const int h = image.height;
  if (w <= 0 || h <= 0) return plan;
  plan.ink = ink_of(image);
  // the longest block of rows with a middle run, and the columns that all its runs share
  int y0 = 0, y1 = 0;
  longest_run_block(image, y0, y1);
  if (y0 == y1) return plan;
  int x0 = 0, x1 = 0;
  shared_columns(image, y0, y1, x0, x1);
  if (static_cast<long>(x1 - x0) * (y1 - y0) < split_min_fill) return plan;

  plan.split = true;
  plan.x0 = x0;
  plan.x1 = x1;
  plan.y0 = y0;
  plan.y1 = y1;
  // the frame leaves out the transparent rows above and below
  plan.top = 0;
  while (plan.top < plan.y0 && transparent(image, plan.top, plan.x0, w)) ++plan.top;
  plan.bottom = h;
  while (plan.bottom > plan.y1 && transparent(image, plan.bottom - 1, 0, plan.x1)) --plan.bottom;
  colour_bands(image, plan);
  return plan;
}

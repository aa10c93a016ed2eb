// Planning an upload without a server: the fills and images must together give back every
// pixel, and the runs that repeat must become fills rather than image data.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/raster.h"
#include "draw/upload_plan.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

// What the plan draws over `r`, starting from a colour no pixel has; the image rectangles take
// their pixels from `pixels`.
Pixels replay(const UploadPlan& plan, const Pixels& pixels, const PixelRect& r) {
  Pixels out(pixels.size(), 0xff000000);
  const int w = r.width();
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y - r.y0) * w + (x - r.x0); };
  for (const PlannedFill& f : plan.fills)
    for (int y = f.rect.y0; y < f.rect.y1; ++y)
      for (int x = f.rect.x0; x < f.rect.x1; ++x) {
        EXPECT_EQ(pixels[at(x, y)], f.rgb) << "fill over another colour at " << x << ", " << y;
        out[at(x, y)] = f.rgb;
      }
  for (const PixelRect& i : plan.images)
    for (int y = i.y0; y < i.y1; ++y)
      for (int x = i.x0; x < i.x1; ++x) out[at(x, y)] = pixels[at(x, y)];
  return out;
}

std::size_t image_pixels(const UploadPlan& plan) {
  std::size_t n = 0;
  for (const PixelRect& i : plan.images) n += static_cast<std::size_t>(i.width()) * i.height();
  return n;
}

Pixels generated(int w, int h, std::uint32_t (*pixel)(int x, int y)) {
  Pixels p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(pixel(x, y));
  return p;
}

TEST(PlanUpload, SaysRepeatedRunsAsFillsAndKeepsEveryPixel) {
  struct Case {
    const char* name;
    int w, h;
    std::uint32_t (*pixel)(int x, int y);
    std::size_t fills, image_pixels;
  };
  const Case cases[] = {
      {"one colour", 40, 10, [](int, int) { return 0x123456u; }, 1, 0},
      {"a vertical gradient: one fill per row", 40, 10, [](int, int y) { return 0x010101u * y; }, 10, 0},
      // the sides of a shape: every row the same, every column its own colour (in pairs)
      {"repeated rows: one fill per pair of columns", 20, 12, [](int x, int) { return 0x030303u * (x / 2); }, 10, 0},
      {"runs too short for a fill", 16, 4, [](int x, int y) { return 0x0f0f0fu * ((x + y) % 5); }, 0, 64},
      // a flat middle in a frame of noise two pixels wide
      {"a flat middle", 30, 20,
       [](int x, int y) {
         return x < 2 || x >= 28 || y < 2 || y >= 18 ? static_cast<std::uint32_t>(x * 7 + y * 131) : 0xabcdefu;
       },
       1, 600 - 26 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pixels pixels = generated(c.w, c.h, c.pixel);
    // placed away from the origin, as the parts of a shape are
    const PixelRect r{100, 50, 100 + c.w, 50 + c.h};
    UploadPlan plan;
    plan_upload(pixels.data(), r, plan);
    EXPECT_EQ(replay(plan, pixels, r), pixels);
    EXPECT_EQ(plan.fills.size(), c.fills);
    EXPECT_EQ(image_pixels(plan), c.image_pixels);
  }
}

// A themed button over its background: most of it is said as fills, and a second plan with the
// same buffers gives the same.
TEST(PlanUpload, AShapeOverItsBackgroundIsMostlyFills) {
  // w, h, radius, edge, shadow offset, blur and alpha, top, bottom, border, background
  const ShapeKey key{180, 34, 8, 1, 6, 16, 0.35, {94, 129, 172}, {76, 106, 145}, {136, 192, 208}, {46, 52, 64}};
  const ShapeImage image = rasterise_opaque(key);
  const PixelRect r{0, 0, image.width, image.height};
  UploadPlan plan;
  plan_upload(image.pixels.data(), r, plan);
  EXPECT_EQ(replay(plan, image.pixels, r), image.pixels);
  EXPECT_LT(image_pixels(plan) * 4, image.pixels.size());
  const UploadPlan first = plan;
  plan_upload(image.pixels.data(), r, plan);
  EXPECT_EQ(plan.images.size(), first.images.size());
  EXPECT_EQ(plan.fills.size(), first.fills.size());
}

}  // namespace

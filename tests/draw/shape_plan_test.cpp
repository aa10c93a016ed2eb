// Planning a shape image without a server: its ink, whether its opaque middle is filled, and
// the colour bands of that middle, on small synthetic images.
#include <gtest/gtest.h>

#include <cstdint>

#include "draw/shape_plan.h"

namespace {

ShapeImage blank_image(int w, int h) {
  ShapeImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<std::size_t>(w) * h, 0);
  return image;
}

void fill(ShapeImage& image, const PixelRect& r, std::uint32_t argb) {
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) image.pixels[static_cast<std::size_t>(y) * image.width + x] = argb;
}

// A half-transparent one-pixel edge around `inner`, opaque inside: the upper rows in one
// colour, the rows from `second_from` on in another.
ShapeImage framed_image(int w, int h, const PixelRect& inner, int second_from) {
  ShapeImage image = blank_image(w, h);
  fill(image, {inner.x0 - 1, inner.y0 - 1, inner.x1 + 1, inner.y1 + 1}, 0x80aabbcc);
  fill(image, {inner.x0, inner.y0, inner.x1, second_from}, 0xff112233);
  fill(image, {inner.x0, second_from, inner.x1, inner.y1}, 0xff445566);
  return image;
}

TEST(PlanShape, SplitsALargeOpaqueMiddleIntoColourBands) {
  const ShapeImage image = framed_image(220, 140, {6, 5, 214, 135}, 70);
  const ShapePlan plan = plan_shape(image);
  EXPECT_EQ(plan.ink, (PixelRect{5, 4, 215, 136}));
  ASSERT_TRUE(plan.split);
  EXPECT_EQ(plan.x0, 6);
  EXPECT_EQ(plan.x1, 214);
  EXPECT_EQ(plan.y0, 5);
  EXPECT_EQ(plan.y1, 135);
  // the transparent rows above and below the edge are left out of the frame
  EXPECT_EQ(plan.top, 4);
  EXPECT_EQ(plan.bottom, 136);
  ASSERT_EQ(plan.bands.size(), 2u);
  EXPECT_EQ(plan.bands[0].y0, 5);
  EXPECT_EQ(plan.bands[0].y1, 70);
  EXPECT_EQ(plan.bands[0].pixel, 0x112233u);
  EXPECT_EQ(plan.bands[1].y0, 70);
  EXPECT_EQ(plan.bands[1].y1, 135);
  EXPECT_EQ(plan.bands[1].pixel, 0x445566u);
}

TEST(PlanShape, SplitsOnlyAMiddleOfAtLeast16384Pixels) {
  struct Case {
    int w, h;
    bool split;
  };
  const Case cases[] = {{128, 128, true}, {127, 128, false}, {256, 64, true}, {256, 63, false}, {20, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "middle " << c.w << "x" << c.h);
    const ShapeImage image = framed_image(c.w + 4, c.h + 4, {2, 2, c.w + 2, c.h + 2}, 2);
    const ShapePlan plan = plan_shape(image);
    EXPECT_EQ(plan.ink, (PixelRect{1, 1, c.w + 3, c.h + 3}));
    EXPECT_EQ(plan.split, c.split);
    EXPECT_EQ(plan.bands.size(), c.split ? 1u : 0u);
  }
}

TEST(PlanShape, FillsTheLongestBlockOfRowsWithAnOpaqueMiddle) {
  ShapeImage image = framed_image(220, 200, {6, 5, 214, 195}, 5);
  fill(image, {0, 40, 220, 41}, 0);  // a transparent row cuts the middle in two
  const ShapePlan plan = plan_shape(image);
  ASSERT_TRUE(plan.split);
  EXPECT_EQ(plan.y0, 41);
  EXPECT_EQ(plan.y1, 195);
  EXPECT_EQ(plan.x0, 6);
  EXPECT_EQ(plan.x1, 214);
  ASSERT_EQ(plan.bands.size(), 1u);
  EXPECT_EQ(plan.bands[0].pixel, 0x445566u);
}

TEST(PlanShape, NoInkAndNoSplitWithoutOpaquePixels) {
  const ShapePlan empty = plan_shape(blank_image(0, 0));
  EXPECT_FALSE(empty.split);
  EXPECT_TRUE(empty.ink.empty());

  ShapeImage image = blank_image(200, 200);
  EXPECT_TRUE(plan_shape(image).ink.empty());
  fill(image, {10, 10, 190, 190}, 0x7f000000);  // half transparent everywhere
  const ShapePlan plan = plan_shape(image);
  EXPECT_EQ(plan.ink, (PixelRect{10, 10, 190, 190}));
  EXPECT_FALSE(plan.split);
}

}  // namespace

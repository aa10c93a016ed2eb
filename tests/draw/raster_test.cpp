// The shape key and the two rasterisers, checked by the properties of their pixels.
#include <gtest/gtest.h>

#include "draw/raster.h"

#include <cstdint>

namespace {

// A 40 by 20 red-to-blue box with a green border band, as the rounded look draws it.
ShapeKey sample_key(double shadow_alpha, int radius = 6) {
  ShapeKey key;
  key.w = 40;
  key.h = 20;
  key.radius = radius;
  key.edge = 1;
  key.shadow_offset = 6;
  key.shadow_blur = 16;
  key.shadow_alpha = shadow_alpha;
  key.top = {200, 0, 0};
  key.bottom = {0, 0, 200};
  key.border = {0, 255, 0};
  key.background = {13, 17, 23};
  return key;
}

// The pixel at (x, y) relative to the shape's top-left corner.
std::uint32_t at(const ShapeImage& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y + image.margin) * image.width + x + image.margin];
}

std::uint32_t alpha_of(std::uint32_t pixel) { return pixel >> 24; }

TEST(ShapeKey, EveryFieldTakesPartInEquality) {
  const ShapeKey base = sample_key(0.225);
  EXPECT_TRUE(base == sample_key(0.225));
  struct Case {
    const char* field;
    void (*change)(ShapeKey&);
  };
  const Case cases[] = {
      {"w", [](ShapeKey& k) { k.w = 41; }},
      {"h", [](ShapeKey& k) { k.h = 21; }},
      {"radius", [](ShapeKey& k) { k.radius = 5; }},
      {"edge", [](ShapeKey& k) { k.edge = 2; }},
      {"shadow offset", [](ShapeKey& k) { k.shadow_offset = -6; }},
      {"shadow blur", [](ShapeKey& k) { k.shadow_blur = 15; }},
      {"shadow alpha", [](ShapeKey& k) { k.shadow_alpha = 0.2250001; }},
      {"top", [](ShapeKey& k) { k.top.blue = 1; }},
      {"bottom", [](ShapeKey& k) { k.bottom.red = 1; }},
      {"border", [](ShapeKey& k) { k.border.green = 254; }},
      {"background", [](ShapeKey& k) { k.background.red = 14; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ShapeKey changed = base;
    c.change(changed);
    EXPECT_FALSE(changed == base);
    EXPECT_NE(shape_key_hash(changed), shape_key_hash(base));
  }
}

TEST(ShapeKey, HashMatchesHandComputedValues) {
  // FNV-style steps over the fields; the alpha enters as FNV-1a over its eight bytes, lowest
  // byte first (values computed separately from the description of the hash)
  ShapeKey key;
  key.w = 100;
  key.h = 34;
  key.radius = 8;
  key.edge = 1;
  key.shadow_offset = 6;
  key.shadow_blur = 16;
  key.shadow_alpha = 0.5 * 0.45;
  key.top = {1, 2, 3};
  key.bottom = {4, 5, 6};
  key.border = {7, 8, 9};
  key.background = {13, 17, 23};
  EXPECT_EQ(shape_key_hash(key), 0x809ba15e4908272aull);

  // no alpha term, and a negative width enters sign-extended
  ShapeKey plain = key;
  plain.w = -3;
  plain.radius = 0;
  plain.shadow_alpha = 0.0;
  plain.top = {255, 255, 255};
  plain.bottom = {0, 0, 0};
  EXPECT_EQ(shape_key_hash(plain), 0x3775e5ae81974404ull);
}

TEST(ShapeKey, NegativeZeroAlphaIsTheSameKey) {
  ShapeKey negative = sample_key(-0.0);
  EXPECT_TRUE(negative == sample_key(0.0));
  EXPECT_EQ(shape_key_hash(negative), shape_key_hash(sample_key(0.0)));
}

TEST(ShapeMargin, ShadowWidensTheMargin) {
  EXPECT_EQ(shape_margin(sample_key(0.0)), 2);
  EXPECT_EQ(shape_margin(sample_key(-0.1)), 2);
  EXPECT_EQ(shape_margin(sample_key(0.45)), 24);
  ShapeKey raised = sample_key(0.45);
  raised.shadow_offset = -4;
  EXPECT_EQ(shape_margin(raised), 22);
}

TEST(RasteriseArgb, ImageIsTheShapePlusItsMargin) {
  const ShapeImage image = rasterise_argb(sample_key(0.45));
  EXPECT_EQ(image.margin, 24);
  EXPECT_EQ(image.width, 88);
  EXPECT_EQ(image.height, 68);
  EXPECT_EQ(image.pixels.size(), 88u * 68u);
}

TEST(RasteriseArgb, InteriorRowsFollowTheGradient) {
  const ShapeImage image = rasterise_argb(sample_key(0.45));
  // row 10 of 20: t = 10 / 19, red 200 -> 95, blue 0 -> 105
  for (int x = 7; x < 33; ++x) EXPECT_EQ(at(image, x, 10), 0xFF5F0069u) << "x " << x;
  // rows 1 and 18, just inside the border band, carry the end colours almost unchanged
  EXPECT_EQ(at(image, 20, 1), 0xFFBD000Bu);   // t = 1/19
  EXPECT_EQ(at(image, 20, 18), 0xFF0B00BDu);  // t = 18/19
}

TEST(RasteriseArgb, OuterRingTendsToTheBorder) {
  const ShapeImage image = rasterise_argb(sample_key(0.0));
  // the outermost pixels sit half into the border band: halfway from the row colour
  EXPECT_EQ(at(image, 20, 0), 0xFF648000u);   // top (200, 0, 0) and border (0, 255, 0)
  EXPECT_EQ(at(image, 20, 19), 0xFF008064u);  // bottom (0, 0, 200)
  const std::uint32_t left = at(image, 0, 10);
  EXPECT_EQ(alpha_of(left), 255u);
  EXPECT_EQ((left >> 8) & 0xff, 128u);
}

TEST(RasteriseArgb, OutsideIsTransparentWithoutAShadow) {
  const ShapeImage image = rasterise_argb(sample_key(0.0));
  ASSERT_EQ(image.margin, 2);
  for (int y = -2; y < 22; ++y) {
    for (int x = -2; x < 42; ++x) {
      if (x >= 0 && x < 40 && y >= 0 && y < 20) continue;
      EXPECT_EQ(at(image, x, y), 0u) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(RasteriseArgb, ShadowDarkensBelowTheShapeOnly) {
  const ShapeImage image = rasterise_argb(sample_key(0.45));
  const std::uint32_t below = at(image, 20, 22);
  EXPECT_GT(alpha_of(below), 40u);
  EXPECT_EQ(below & 0xffffff, 0u);  // black
  EXPECT_LT(alpha_of(at(image, 20, 40)), alpha_of(below));  // fading out
  EXPECT_EQ(at(image, 20, -4), 0u);  // the shadow lies 6 pixels lower
  EXPECT_EQ(at(image, 20, -24), 0u);
}

TEST(RasteriseArgb, RoundedCornersAreAntiAliased) {
  const ShapeImage image = rasterise_argb(sample_key(0.0));
  EXPECT_EQ(at(image, 0, 0), 0u);  // cut away by the radius
  bool partial = false;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) partial |= alpha_of(at(image, x, y)) > 0 && alpha_of(at(image, x, y)) < 255;
  EXPECT_TRUE(partial);
  EXPECT_EQ(alpha_of(at(image, 6, 0)), 255u);  // the straight edge starts after the radius
}

TEST(RasteriseArgb, RadiusZeroGivesSharpCorners) {
  const ShapeImage image = rasterise_argb(sample_key(0.0, 0));
  for (const auto& corner : {std::pair{0, 0}, std::pair{39, 0}, std::pair{0, 19}, std::pair{39, 19}}) {
    SCOPED_TRACE(testing::Message() << corner.first << "," << corner.second);
    EXPECT_EQ(alpha_of(at(image, corner.first, corner.second)), 255u);
  }
  EXPECT_EQ(at(image, -1, 0), 0u);
  EXPECT_EQ(at(image, 0, -1), 0u);
}

TEST(RasteriseOpaque, ShapeAndShadowOverTheBackground) {
  const ShapeKey key = sample_key(0.45);
  const ShapeImage opaque = rasterise_opaque(key);
  const ShapeImage argb = rasterise_argb(key);
  ASSERT_EQ(opaque.width, argb.width);
  ASSERT_EQ(opaque.height, argb.height);
  EXPECT_EQ(at(opaque, 20, 10), 0x5F0069u);
  EXPECT_EQ(at(opaque, 20, -24), 0x0D1117u);  // untouched background
  const std::uint32_t below = at(opaque, 20, 22);
  EXPECT_LT(below & 0xff, 23u);  // darker than the background, not black
  EXPECT_GT(below & 0xff, 0u);
  for (std::uint32_t pixel : opaque.pixels) ASSERT_EQ(alpha_of(pixel), 0u);
}

TEST(RasteriseOpaque, NoShadowLeavesTheMarginBackground) {
  const ShapeImage opaque = rasterise_opaque(sample_key(0.0));
  EXPECT_EQ(at(opaque, -1, 10), 0x0D1117u);
  EXPECT_EQ(at(opaque, 20, 21), 0x0D1117u);
  EXPECT_EQ(at(opaque, 20, 0), 0x648000u);
}

}  // namespace

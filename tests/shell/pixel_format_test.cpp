// Pixel values of true-colour visuals and 0xRRGGBB, both ways, without a server.
#include <gtest/gtest.h>

#include <cstdint>

#include "shell/pixel_format.h"

namespace {

TEST(PixelFormat, ChannelsOfEachDepth) {
  struct Case {
    const char* name;
    unsigned long red, green, blue, pixel;
    std::uint32_t rgb;
  };
  const Case cases[] = {
      {"24-bit", 0xff0000, 0xff00, 0xff, 0x2e3440, 0x2e3440},
      {"30-bit", 0x3ff00000, 0xffc00, 0x3ff, 0x2eu << 22 | 0x34u << 12 | 0x40u << 2, 0x2e3440},
      {"16-bit", 0xf800, 0x7e0, 0x1f, 0xffff, 0xffffff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelFormat f = pixel_format(c.red, c.green, c.blue);
    EXPECT_EQ(to_rgb24(f, c.pixel), c.rgb);
    if (c.red != 0xf800) {
      EXPECT_EQ(from_rgb24(f, c.rgb), c.pixel);
    }
  }
  // ten bits: every 8-bit value comes back through the wide pixel
  const PixelFormat deep = pixel_format(0x3ff00000, 0xffc00, 0x3ff);
  for (std::uint32_t v = 0; v < 256; ++v) {
    EXPECT_EQ(to_rgb24(deep, from_rgb24(deep, v * 0x010101)), v * 0x010101);
  }
}

}  // namespace

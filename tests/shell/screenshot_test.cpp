/*
 * Feeds pixel_to_rgb single pixel values with the masks of several visuals and compares the three
 * bytes it writes, without a server.
 */
#include <gtest/gtest.h>

#include "shell/screenshot.h"

namespace {

TEST(PixelToRgb, ScalesEachChannelByItsMask) {
  struct Case {
    const char* name;
    unsigned long pixel, red_mask, green_mask, blue_mask;
    unsigned char r, g, b;
  };
  // In 0x8410 red and blue are 16 of 31 and green is 32 of 63: 16 * 255 / 31 = 131.6 gives 132,
  // and 32 * 255 / 63 = 129.5 gives 130.
  const Case cases[] = {
      {"24-bit", 0x123456, 0xff0000, 0x00ff00, 0x0000ff, 0x12, 0x34, 0x56},
      {"24-bit, high byte ignored", 0xff123456, 0xff0000, 0x00ff00, 0x0000ff, 0x12, 0x34, 0x56},
      {"16-bit red", 0xf800, 0xf800, 0x07e0, 0x001f, 255, 0, 0},
      {"16-bit green", 0x07e0, 0xf800, 0x07e0, 0x001f, 0, 255, 0},
      {"16-bit halves", 0x8410, 0xf800, 0x07e0, 0x001f, 132, 130, 132},  // 16/31, 32/63, 16/31 rounded
      {"BGR order", 0x563412, 0x0000ff, 0x00ff00, 0xff0000, 0x12, 0x34, 0x56},
      // the server widens an allocated 8-bit channel c to c << 2: the top 8 bits undo it
      {"30-bit widened", 236u << 22 | 30u << 12 | 255u << 2, 0x3ff00000, 0xffc00, 0x3ff, 236, 30, 255},
      {"30-bit low bits set", 236u << 22 | 3u << 20 | 1023u << 10 | 1u, 0x3ff00000, 0xffc00, 0x3ff, 236, 255, 0},
      {"no masks: read as 0xRRGGBB", 0xabcdef, 0, 0, 0, 0xab, 0xcd, 0xef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects a 1, so a channel left unwritten fails its check.
    unsigned char rgb[3] = {1, 1, 1};
    pixel_to_rgb(c.pixel, c.red_mask, c.green_mask, c.blue_mask, rgb);
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
  }
}

}  // namespace

// Pixel values of a true-colour visual and 0xRRGGBB, both ways (no X). A channel of more than
// 8 bits (depth 30 has 10) widens an 8-bit value as XAllocColor does with c << 8, so that a
// colour blended here and one allocated by the server agree.
#pragma once
#include <cstdint>

struct PixelChannel {
  int shift = 0;
  int bits = 8;
};

struct PixelFormat {
  PixelChannel red{16, 8}, green{8, 8}, blue{0, 8};
  bool plain = true;  // pixel values are 0xRRGGBB already
};

inline PixelChannel pixel_channel(unsigned long mask) {
  PixelChannel c{0, 0};
  if (!mask) return c;
  while (!(mask & 1)) {
    mask >>= 1;
    ++c.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

inline PixelFormat pixel_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask) {
  PixelFormat f;
  f.red = pixel_channel(red_mask);
  f.green = pixel_channel(green_mask);
  f.blue = pixel_channel(blue_mask);
  f.plain = red_mask == 0xff0000 && green_mask == 0xff00 && blue_mask == 0xff;
  return f;
}

inline std::uint32_t channel_to_8(const PixelChannel& c, unsigned long pixel) {
  if (c.bits <= 0) return 0;
  const std::uint32_t v = static_cast<std::uint32_t>(pixel >> c.shift) & ((1u << c.bits) - 1);
  return c.bits >= 8 ? v >> (c.bits - 8) : (v * 255 + ((1u << c.bits) - 1) / 2) / ((1u << c.bits) - 1);
}

inline unsigned long channel_from_8(const PixelChannel& c, std::uint32_t v) {
  if (c.bits <= 0) return 0;
  const std::uint32_t wide = c.bits >= 8 ? v << (c.bits - 8) : v >> (8 - c.bits);
  return static_cast<unsigned long>(wide) << c.shift;
}

inline std::uint32_t to_rgb24(const PixelFormat& f, unsigned long pixel) {
  if (f.plain) return static_cast<std::uint32_t>(pixel) & 0xffffff;
  return channel_to_8(f.red, pixel) << 16 | channel_to_8(f.green, pixel) << 8 | channel_to_8(f.blue, pixel);
}

inline unsigned long from_rgb24(const PixelFormat& f, std::uint32_t rgb) {
  if (f.plain) return rgb & 0xffffff;
  return channel_from_8(f.red, rgb >> 16 & 0xff) | channel_from_8(f.green, rgb >> 8 & 0xff) |
         channel_from_8(f.blue, rgb & 0xff);
}

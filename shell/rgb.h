// An RGB colour of three 8-bit channels, carried as ints until it becomes a pixel.
#pragma once

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

constexpr bool operator==(const Rgb& a, const Rgb& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
constexpr bool operator!=(const Rgb& a, const Rgb& b) { return !(a == b); }

// red << 16 | green << 8 | blue of the low 8 bits of each channel
constexpr unsigned long packed_rgb(const Rgb& c) {
  return (static_cast<unsigned long>(c.red & 0xff) << 16) |
         (static_cast<unsigned long>(c.green & 0xff) << 8) | static_cast<unsigned long>(c.blue & 0xff);
}

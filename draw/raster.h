// The anti-aliased rounded-rectangle rasteriser: pure pixel computation, no X.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/rgb.h"

struct ShapeKey {
  int w = 0;
  int h = 0;
  int radius = 0;
  int edge = 0;
  int shadow_offset = 0;
  int shadow_blur = 0;
  double shadow_alpha = 0.0;
  Rgb top;
  Rgb bottom;
  Rgb border;
  Rgb background;
};

// Hashing: FNV-1a's start and step, one 64-bit value at a time, for keys and signatures.
constexpr std::uint64_t hash_start = 1469598103934665603ull;
constexpr std::uint64_t hash_prime = 0x100000001b3ull;
constexpr std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * hash_prime; }

bool operator==(const ShapeKey& a, const ShapeKey& b);
std::uint64_t shape_key_hash(const ShapeKey& key);
struct ShapeKeyHash {
  std::size_t operator()(const ShapeKey& key) const { return static_cast<std::size_t>(shape_key_hash(key)); }
};

// |shadow offset| + shadow blur + 2 with a shadow, else 2
int shape_margin(const ShapeKey& key);

struct ShapeImage {
  std::vector<std::uint32_t> pixels;  // row-major 0xAARRGGBB, straight alpha (0x00RRGGBB opaque form)
  int width = 0;
  int height = 0;
  int margin = 0;
};

ShapeImage rasterise_argb(const ShapeKey& key);
ShapeImage rasterise_opaque(const ShapeKey& key);

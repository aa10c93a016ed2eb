// The anti-aliased rounded-rectangle rasteriser: a signed distance per pixel gives the shape's
// coverage, its border band and a smoothstep drop shadow below it.
#include "draw/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/rounding.h"

namespace {

constexpr double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The product is rounded before it is clamped, so an opacity slightly outside 0..1 still fits one
// byte and cannot spill into the colour bits once shifted.
inline std::uint32_t alpha_byte(double a) {
  return static_cast<std::uint32_t>(std::clamp(round_half_away(255.0 * a), 0, 255));
}

inline std::uint32_t pack(const Rgb& c) {
  return static_cast<std::uint32_t>(packed_rgb(c));
}

// `t` is not clamped here; callers pass a value already within 0..1.
inline Rgb mix(const Rgb& from, const Rgb& to, double t) {
  return {round_half_away(from.red + (to.red - from.red) * t), round_half_away(from.green + (to.green - from.green) * t),
          round_half_away(from.blue + (to.blue - from.blue) * t)};
}

// FNV-1a over the eight bytes of the double, lowest byte first
std::uint64_t alpha_hash(double alpha) {
  // The bits are copied out and then taken by shifts, so the hash does not depend on the machine's
  // byte order.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &alpha, sizeof bits);
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 0; i < 8; ++i) {
    h ^= (bits >> (8 * i)) & 0xff;
    h *= hash_prime;
  }
  return h;
}

// Signed distance of a pixel centre to the rounded rectangle (negative inside).
inline double rounded_distance(double px, double py, double half_w, double half_h, double r) {
  // `qx` and `qy` measure how far the point lies beyond the corner circle's centre on each axis.
  // With half sizes 10 and radius 4, the point (9.5, 0) gives 3.5 and -6, so the distance is 3.5 -
  // 4 = -0.5, just inside.
  double qx = std::fabs(px) - (half_w - r);
  double qy = std::fabs(py) - (half_h - r);
  double ox = std::max(qx, 0.0);
  double oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// What both rasterisers know of one pixel outside the interior shortcut.
struct PixelShade {
  double coverage = 0.0;
  double shadow = 0.0;  // shadow opacity
  Rgb colour;           // row colour with the border band applied
};

// Holds the key by reference, so the key must outlive it.
struct Geometry {
  const ShapeKey& key;
  double half_w;
  double half_h;
  double radius;
  double blur;

  PixelShade shade(int x, int y, const Rgb& row_colour) const {
    PixelShade out;
    double px = x + 0.5 - half_w;
    double py = y + 0.5 - half_h;
    double d = rounded_distance(px, py, half_w, half_h, radius);
    if (key.shadow_alpha > 0.0) {
      // The shadow is the same outline moved vertically, its opacity falling across a band `blur`
      // wide centred on that outline. With blur 8, a pixel 2 outside has u = 0.25 and a smoothstep
      // of 0.15625.
      double ds = rounded_distance(px, py - key.shadow_offset, half_w, half_h, radius);
      double u = 0.5 - ds / blur;
      double s = u <= 0.0 ? 0.0 : u >= 1.0 ? 1.0 : u * u * (3.0 - 2.0 * u);
      out.shadow = s * key.shadow_alpha;
    }
    out.coverage = clamp01(0.5 - d);
    out.colour = row_colour;
    int e = key.edge;
    // The border blends in from depth `e` to full strength at the outline: with e = 2, d = -0.5
    // takes three quarters of the border colour.
    if (out.coverage > 0.0 && e > 0 && d > -e) out.colour = mix(row_colour, key.border, clamp01((d + e) / e));
    return out;
  }
};

Rgb row_colour(const ShapeKey& key, int y) {
  // Margin rows lie above 0 or below h - 1, and the clamp gives them the end colours. A height
  // below 2 would otherwise divide by zero or less.
  double t = key.h < 2 ? 0.0 : clamp01(static_cast<double>(y) / (key.h - 1));
  return mix(key.top, key.bottom, t);
}

// Runs `interior(pixel, row colour)` for the flat middle of each row and
// `edge(pixel, x, y, row colour)` for every other pixel.
template <typename Interior, typename Edge>
ShapeImage rasterise(const ShapeKey& key, Interior interior, Edge edge) {
  ShapeImage image;
  image.margin = shape_margin(key);
  image.width = key.w + 2 * image.margin;
  image.height = key.h + 2 * image.margin;
  if (image.width <= 0 || image.height <= 0) return image;
  // Pixels start as zero because an edge callback may leave one unwritten, which then stays fully
  // transparent.
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0u);
  const int m = image.margin;
  const int r = key.radius;
  const int e = key.edge;
  // the interior shortcut: r < x < w - r - 1 and e < x < w - e - 1 (then e < y < h - e - 1)
  const int inner_x0 = std::max(r, e) + 1;
  // Exclusive end. With w = 20, radius 4 and edge 1 the run covers x = 5 to 14; when the end is
  // not past the start, every pixel goes through `edge`.
  const int inner_x1 = std::min(key.w - r - 1, key.w - e - 1);
  for (int j = 0; j < image.height; ++j) {
    const int y = j - m;
    const Rgb row = row_colour(key, y);
    const bool inner_row = e < y && y < key.h - e - 1;
    std::uint32_t* line = image.pixels.data() + static_cast<std::size_t>(j) * image.width;
    for (int i = 0; i < image.width; ++i) {
      const int x = i - m;
      if (inner_row && x >= inner_x0 && x < inner_x1) {
        for (; i < inner_x1 + m; ++i) interior(line[i], row);
        // Steps back one because the outer loop's increment follows.
        --i;
        continue;
      }
      edge(line[i], x, y, row);
    }
  }
  return image;
}

// The blur is raised to at least 1 because `shade` divides by it.
Geometry geometry_of(const ShapeKey& key) {
  return {key, key.w / 2.0, key.h / 2.0, static_cast<double>(key.radius),
          static_cast<double>(std::max(key.shadow_blur, 1))};
}

}  // namespace

bool operator==(const ShapeKey& a, const ShapeKey& b) {
  return a.w == b.w && a.h == b.h && a.radius == b.radius && a.edge == b.edge &&
         a.shadow_offset == b.shadow_offset && a.shadow_blur == b.shadow_blur &&
         a.shadow_alpha == b.shadow_alpha && a.top == b.top && a.bottom == b.bottom && a.border == b.border &&
         a.background == b.background;
}

std::uint64_t shape_key_hash(const ShapeKey& key) {
  std::uint64_t h = hash_start;
  for (int v : {key.w, key.h, key.radius, key.edge, key.shadow_offset, key.shadow_blur}) {
    h ^= static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    h *= hash_prime;
  }
  // 0.0 and -0.0 compare equal but differ in their bits; skipping both keeps equal keys on equal
  // hashes.
  if (key.shadow_alpha != 0.0) h ^= alpha_hash(key.shadow_alpha);
  for (const Rgb* c : {&key.top, &key.bottom, &key.border, &key.background}) {
    h *= hash_prime;
    h ^= static_cast<std::uint64_t>(packed_rgb(*c));
  }
  // The colour loop multiplies before it mixes in, so this last step spreads the background's bits
  // too.
  return h * hash_prime;
}

int shape_margin(const ShapeKey& key) {
  // Offset 4 and blur 12 give 18, room for the shadow moved either up or down.
  if (key.shadow_alpha > 0.0) return std::abs(key.shadow_offset) + key.shadow_blur + 2;
  return 2;
}

ShapeImage rasterise_argb(const ShapeKey& key) {
  const Geometry g = geometry_of(key);
  return rasterise(
      key, [](std::uint32_t& out, const Rgb& row) { out = 0xFF000000u | pack(row); },
      [&g](std::uint32_t& out, int x, int y, const Rgb& row) {
        const PixelShade p = g.shade(x, y, row);
        const double c = p.coverage;
        const double o = p.shadow;
        if (c <= 0.0) {
          // The shadow is black, so only the alpha byte is set.
          if (o > 0.0) out = alpha_byte(o) << 24;
          return;
        }
        // the shape over a black shadow
        const double a = o * (1.0 - c) + c;
        // Dividing by `a` keeps the colour unpremultiplied; `a` is above zero because `c` is. With
        // c = 0.5 and o = 0.4, a = 0.7 and a red of 210 becomes 150.
        const Rgb colour{round_half_away(p.colour.red * c / a), round_half_away(p.colour.green * c / a),
                         round_half_away(p.colour.blue * c / a)};
        out = alpha_byte(a) << 24 | pack(colour);
      });
}

// Blends over the key's background instead of keeping alpha, so the top byte stays zero.
ShapeImage rasterise_opaque(const ShapeKey& key) {
  const Geometry g = geometry_of(key);
  const Rgb& bg = key.background;
  return rasterise(
      key, [](std::uint32_t& out, const Rgb& row) { out = pack(row); },
      [&g, &bg](std::uint32_t& out, int x, int y, const Rgb& row) {
        const PixelShade p = g.shade(x, y, row);
        const double o = p.shadow;
        // A black shadow scales the background by 1 - o: 200 at opacity 0.25 becomes 150.
        const Rgb shadowed{round_half_away(bg.red - bg.red * o), round_half_away(bg.green - bg.green * o),
                           round_half_away(bg.blue - bg.blue * o)};
        out = pack(p.coverage <= 0.0 ? shadowed : mix(shadowed, p.colour, p.coverage));
      });
}

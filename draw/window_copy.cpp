// The client-side copy of a window's pixels where shapes blend. Writes touch only the kept
// rectangles, so that a large fill or a long line costs no more than its overlap with them.
#include "draw/window_copy.h"

#include <algorithm>

namespace {

// A token never equals pixel_known or pixel_unknown.
inline std::uint32_t mix_token(std::uint32_t before, std::uint32_t value, std::uint64_t signature) {
  std::uint64_t h = (signature ^ (static_cast<std::uint64_t>(before) << 32 | value)) * 0x9e3779b97f4a7c15ull;
  h ^= h >> 29;
  return static_cast<std::uint32_t>(h >> 32) | 2u;
}

template <typename Write>
void for_each_kept(WindowCopy& copy, const PixelRect& r, Write write) {
  for (std::size_t i = 0; i < copy.kept_count; ++i) {
    const PixelRect part = intersect(r, copy.kept[i]);
    if (!part.empty()) write(part);
  }
}

}  // namespace

bool operator==(const PixelRect& a, const PixelRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void reset_copy(WindowCopy& copy, int width, int height) {
  copy.width = std::max(width, 0);
  copy.height = std::max(height, 0);
  const std::size_t size = static_cast<std::size_t>(copy.width) * static_cast<std::size_t>(copy.height);
  copy.pixels.assign(size, 0);
  copy.state.assign(size, pixel_unknown);
  copy.kept_count = 0;
}

void forget_rect(WindowCopy& copy, const PixelRect& r) {
  const PixelRect c = intersect(r, {0, 0, copy.width, copy.height});
  for (int y = c.y0; y < c.y1; ++y)
    std::fill_n(copy.state.begin() + static_cast<std::ptrdiff_t>(copy_index(copy, c.x0, y)), c.width(),
                pixel_unknown);
}

bool is_kept(const WindowCopy& copy, const PixelRect& r) {
  const PixelRect c = intersect(r, {0, 0, copy.width, copy.height});
  for (std::size_t i = 0; i < copy.kept_count; ++i)
    if (copy.kept[i] == c) return true;
  return false;
}

bool keep_rect(WindowCopy& copy, const PixelRect& r) {
  const PixelRect c = intersect(r, {0, 0, copy.width, copy.height});
  if (c.empty() || is_kept(copy, c)) return true;
  if (copy.kept_count == copy.kept.size()) return false;
  // its pixels may have changed unseen while nothing kept them
  forget_rect(copy, c);
  copy.kept[copy.kept_count++] = c;
  return true;
}

void note_fill(WindowCopy& copy, const PixelRect& r, std::uint32_t rgb) {
  for_each_kept(copy, r, [&](const PixelRect& part) {
    for (int y = part.y0; y < part.y1; ++y) {
      const std::size_t at = copy_index(copy, part.x0, y);
      std::fill_n(copy.pixels.begin() + static_cast<std::ptrdiff_t>(at), part.width(), rgb);
      std::fill_n(copy.state.begin() + static_cast<std::ptrdiff_t>(at), part.width(), pixel_known);
    }
  });
}

void note_pixels(WindowCopy& copy, const PixelRect& r, const std::uint32_t* rgb) {
  for_each_kept(copy, r, [&](const PixelRect& part) {
    for (int y = part.y0; y < part.y1; ++y) {
      const std::uint32_t* from =
          rgb + static_cast<std::size_t>(y - r.y0) * static_cast<std::size_t>(r.width()) + (part.x0 - r.x0);
      const std::size_t at = copy_index(copy, part.x0, y);
      std::copy_n(from, part.width(), copy.pixels.begin() + static_cast<std::ptrdiff_t>(at));
      std::fill_n(copy.state.begin() + static_cast<std::ptrdiff_t>(at), part.width(), pixel_known);
    }
  });
}

void note_mark(WindowCopy& copy, const PixelRect& bounds, std::uint64_t signature) {
  for_each_kept(copy, bounds, [&](const PixelRect& part) {
    for (int y = part.y0; y < part.y1; ++y) {
      const std::size_t at = copy_index(copy, part.x0, y);
      for (std::size_t i = at; i < at + static_cast<std::size_t>(part.width()); ++i) {
        if (copy.state[i] == pixel_unknown) continue;
        copy.state[i] = mix_token(copy.state[i], copy.pixels[i], signature);
      }
    }
  });
}

// A client-side copy of a window's pixels, kept only where shapes blend (no X). Shapes blend
// over what the window shows; this copy tells what that is without asking the server. Every
// drawing into the window is noted: fills and composites write their exact pixels, other core
// primitives (text, lines, outlines) leave a mark, a token that stands for "what that primitive
// drew over what was there", so that two frames that drew the same things give the same tokens.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// [x0, x1) by [y0, y1)
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};
bool operator==(const PixelRect& a, const PixelRect& b);
PixelRect intersect(const PixelRect& a, const PixelRect& b);
// The smallest rectangle holding both; an empty one adds nothing.
PixelRect bounding(const PixelRect& a, const PixelRect& b);

// The state of one pixel of the copy, beside its value
constexpr std::uint32_t pixel_known = 0;    // the value is what the window shows
constexpr std::uint32_t pixel_unknown = 1;  // not kept, or lost (an exposure): ask the server

struct WindowCopy {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB where known
  std::vector<std::uint32_t> state;   // pixel_known, pixel_unknown, or a mark's token
  // only these rectangles are kept; everything else stays unknown
  std::array<PixelRect, 256> kept;
  std::size_t kept_count = 0;
};

// Sizing and forgetting
void reset_copy(WindowCopy& copy, int width, int height);  // all unknown, nothing kept
void forget_rect(WindowCopy& copy, const PixelRect& r);    // an exposure: the pixels are lost
// Starts keeping `r` (clipped to the window); its pixels are unknown until written or read.
// False when the table of kept rectangles is full.
bool keep_rect(WindowCopy& copy, const PixelRect& r);
bool is_kept(const WindowCopy& copy, const PixelRect& r);

// Noting what was drawn
void note_fill(WindowCopy& copy, const PixelRect& r, std::uint32_t rgb);
// `rgb` holds r.width() x r.height() pixels, row by row.
void note_pixels(WindowCopy& copy, const PixelRect& r, const std::uint32_t* rgb);
// A core primitive inside `bounds`, told apart from others by `signature`.
void note_mark(WindowCopy& copy, const PixelRect& bounds, std::uint64_t signature);

inline std::size_t copy_index(const WindowCopy& copy, int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(copy.width) + static_cast<std::size_t>(x);
}

// A client-side copy of a window's pixels, kept only where shapes blend (no X). Shapes blend
// over what the window shows; this copy tells what that is without asking the server. Every
// drawing into the window is noted: fills and composites write their exact pixels, other core
// primitives (text, lines, outlines) leave a mark, a token that stands for "what that primitive
// drew over what was there", so that two frames that drew the same things give the same tokens.
#pragma once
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
inline std::size_t area_of(const PixelRect& r) {
  return static_cast<std::size_t>(r.x1 - r.x0) * static_cast<std::size_t>(r.y1 - r.y0);
}

// One word per pixel: the top byte says what the low 24 bits are.
constexpr std::uint32_t word_unknown = 1u << 24;  // not seen since kept, or lost (an exposure)
constexpr bool word_known(std::uint32_t w) { return w >> 24 == 0; }  // 0xRRGGBB as shown
constexpr bool word_marked(std::uint32_t w) { return w >> 24 == 2; }  // a token of marks

// A rectangle of the window whose pixels are kept, row by row.
struct KeptRect {
  PixelRect rect;
  std::vector<std::uint32_t> words;
  std::uint32_t& at(int x, int y) {
    return words[static_cast<std::size_t>(y - rect.y0) * static_cast<std::size_t>(rect.width()) +
                 static_cast<std::size_t>(x - rect.x0)];
  }
  std::uint32_t at(int x, int y) const { return const_cast<KeptRect*>(this)->at(x, y); }
  // row y, its first word that of column rect.x0
  const std::uint32_t* row(int y) const {
    return words.data() + static_cast<std::size_t>(y - rect.y0) * static_cast<std::size_t>(rect.width());
  }
};

// One drawing since the window was known to show only its background, for the rectangles kept
// later: a fill's colour, a mark's signature, or pixels the copy did not keep (lost).
struct PastDrawing {
  enum Kind : std::uint8_t { fill, mark, lost };
  PixelRect rect;
  Kind kind = lost;
  std::uint64_t value = 0;
};

struct WindowCopy {
  int width = 0;
  int height = 0;
  std::vector<KeptRect> kept;  // at most kept_limit
  // bounds what was exposed since the blends kept over the copy last looked, and the request
  // serial of the latest such exposure: what was read back there before it may have been
  // covered, and so undefined
  PixelRect exposed;
  unsigned long exposed_serial = 0;
  // While `blank`, a rectangle kept starts as the background with `history` drawn over it; a
  // history longer than history_limit ends that, and rectangles start unknown again.
  bool blank = false;
  std::uint32_t background = 0;
  std::vector<PastDrawing> history;
};

constexpr std::size_t kept_limit = 128;
constexpr std::size_t history_limit = 1024;

// Sizing and forgetting
void reset_copy(WindowCopy& copy, int width, int height);  // nothing kept, nothing known
// The window shows `background` (0xRRGGBB) everywhere and nothing has been drawn yet.
void start_blank(WindowCopy& copy, std::uint32_t background);
void forget_rect(WindowCopy& copy, const PixelRect& r);    // the pixels are lost
// An exposure, sent after the server had done request `serial`: lost, and noted in `exposed`.
void note_exposed(WindowCopy& copy, const PixelRect& r, unsigned long serial);
// Starts keeping `r`, which must lie in the window, and returns it; its pixels are unknown until
// written or read, except where another kept rectangle or the blank window's history knows them. A full table starts again
// with `r` alone; otherwise the rectangles returned stay valid.
KeptRect& keep_rect(WindowCopy& copy, const PixelRect& r);

// Noting what was drawn
void note_fill(WindowCopy& copy, const PixelRect& r, std::uint32_t rgb);
// `rgb` holds r.width() x r.height() pixels, row by row.
void note_pixels(WindowCopy& copy, const PixelRect& r, const std::uint32_t* rgb);
// A core primitive inside `bounds`, told apart from others by `signature`.
void note_mark(WindowCopy& copy, const PixelRect& bounds, std::uint64_t signature);

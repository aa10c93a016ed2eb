// The client-side copy of a window's pixels where shapes blend. Only the kept rectangles hold
// pixels, so that a large fill or a long line costs no more than its overlap with them; where
// two of them overlap, every write goes to both.
#include "draw/window_copy.h"

#include <algorithm>

namespace {

inline std::uint32_t mix_token(std::uint32_t before, std::uint64_t signature) {
  std::uint64_t h = (signature ^ before) * 0x9e3779b97f4a7c15ull;
  h ^= h >> 29;
  return 2u << 24 | static_cast<std::uint32_t>(h >> 40);
}

void remember(WindowCopy& copy, const PixelRect& r, PastDrawing::Kind kind, std::uint64_t value) {
  if (!copy.blank || r.empty()) return;
  if (copy.history.size() == history_limit) {
    copy.blank = false;
    copy.history.clear();
    return;
  }
  copy.history.push_back({r, kind, value});
}

// The words of a fresh rectangle of the blank window: its background with the history drawn
// over it, in order.
void replay_history(const WindowCopy& copy, KeptRect& k) {
  std::fill(k.words.begin(), k.words.end(), copy.background);
  for (const PastDrawing& d : copy.history) {
    const PixelRect part = intersect(d.rect, k.rect);
    for (int y = part.y0; y < part.y1; ++y)
      for (int x = part.x0; x < part.x1; ++x) {
        std::uint32_t& w = k.at(x, y);
        if (d.kind == PastDrawing::fill)
          w = static_cast<std::uint32_t>(d.value);
        else if (d.kind == PastDrawing::lost)
          w = word_unknown;
        else if (w != word_unknown)
          w = mix_token(w, d.value);
      }
  }
}

// Calls write(kept, part, offset of the part's first pixel, row stride) for every overlap.
template <typename Write>
void for_each_kept(WindowCopy& copy, const PixelRect& r, Write write) {
  for (KeptRect& k : copy.kept) {
    const PixelRect part = intersect(r, k.rect);
    if (part.empty()) continue;
    for (int y = part.y0; y < part.y1; ++y) write(&k.at(part.x0, y), part, y);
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
  copy.kept.clear();
  copy.blank = false;
  copy.history.clear();
}

void start_blank(WindowCopy& copy, std::uint32_t background) {
  copy.kept.clear();
  copy.history.clear();
  copy.blank = true;
  copy.background = background & 0xffffff;
}

void forget_rect(WindowCopy& copy, const PixelRect& r) {
  remember(copy, r, PastDrawing::lost, 0);
  for_each_kept(copy, r, [](std::uint32_t* row, const PixelRect& part, int) {
    std::fill_n(row, part.width(), word_unknown);
  });
}

void note_exposed(WindowCopy& copy, const PixelRect& r, unsigned long serial) {
  forget_rect(copy, r);
  copy.exposed = bounding(copy.exposed, r);
  copy.exposed_serial = std::max(copy.exposed_serial, serial);
}

KeptRect& keep_rect(WindowCopy& copy, const PixelRect& r) {
  for (KeptRect& k : copy.kept)
    if (k.rect == r) return k;
  if (copy.kept.size() == kept_limit) copy.kept.clear();
  // reserved whole, so that a kept rectangle stays where it is until the table is emptied
  if (copy.kept.capacity() < kept_limit) copy.kept.reserve(kept_limit);
  KeptRect fresh{r, std::vector<std::uint32_t>(static_cast<std::size_t>(r.width()) * r.height(), word_unknown)};
  if (copy.blank) replay_history(copy, fresh);
  // what an overlapping kept rectangle holds is as good as its own
  for (const KeptRect& k : copy.kept) {
    const PixelRect part = intersect(r, k.rect);
    for (int y = part.y0; y < part.y1; ++y)
      for (int x = part.x0; x < part.x1; ++x) fresh.at(x, y) = k.at(x, y);
  }
  copy.kept.push_back(std::move(fresh));
  return copy.kept.back();
}

void note_fill(WindowCopy& copy, const PixelRect& r, std::uint32_t rgb) {
  remember(copy, r, PastDrawing::fill, rgb & 0xffffff);
  for_each_kept(copy, r, [&](std::uint32_t* row, const PixelRect& part, int) {
    std::fill_n(row, part.width(), rgb & 0xffffff);
  });
}

void note_pixels(WindowCopy& copy, const PixelRect& r, const std::uint32_t* rgb) {
  // outside the kept rectangles these pixels are not kept anywhere
  remember(copy, r, PastDrawing::lost, 0);
  for_each_kept(copy, r, [&](std::uint32_t* row, const PixelRect& part, int y) {
    const std::uint32_t* from =
        rgb + static_cast<std::size_t>(y - r.y0) * static_cast<std::size_t>(r.width()) + (part.x0 - r.x0);
    for (int i = 0; i < part.width(); ++i) row[i] = from[i] & 0xffffff;
  });
}

void note_mark(WindowCopy& copy, const PixelRect& bounds, std::uint64_t signature) {
  remember(copy, bounds, PastDrawing::mark, signature);
  for_each_kept(copy, bounds, [&](std::uint32_t* row, const PixelRect& part, int) {
    for (int i = 0; i < part.width(); ++i)
      if (row[i] != word_unknown) row[i] = mix_token(row[i], signature);
  });
}

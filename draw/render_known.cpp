// The copy's way of blending. A kept result (BlendMemo) stands for one placement of one shape;
// a new result for the same placement replaces it, and there are at most 32.
#include "draw/render_known.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "draw/pixel_io.h"

namespace {

using Rect = PixelRect;

std::vector<std::uint32_t> read_buffer;

const std::uint32_t* image_row(const ShapeImage& image, int y) {
  return image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
}

// The blended result of a shape whose margin lay over marks, kept by everything that went into
// it: the shape, its place and what lay below (the marks' tokens and the known pixels).
struct BlendMemo {
  ShapeKey key;
  int dx = 0, dy = 0;
  PixelRect clip;
  std::uint64_t below = 0;
  bool used = false;
  std::vector<std::uint32_t> pixels;
};

struct BlendMemos {
  std::array<BlendMemo, 32> entries;
  std::size_t next = 0;
};

BlendMemos memos;

BlendMemo* find_memo(const ShapeKey& key, int dx, int dy, const Rect& clip) {
  for (BlendMemo& m : memos.entries)
    if (m.used && m.dx == dx && m.dy == dy && m.clip == clip && m.key == key) return &m;
  return nullptr;
}

// The parts of the clipped image that are blended: the frame around a filled middle, or the
// whole inked rectangle.
struct BlendParts {
  PixelRect parts[4];
  int count = 0;
  std::size_t total = 0;
};

BlendParts blend_parts(const CachedShape& shape, int dx, int dy, const Rect& clip, const Rect& ink,
                       bool split) {
  BlendParts b;
  PixelRect frame[4] = {intersect(clip, ink)};
  int n = 1;
  if (split) {
    split_frame(shape, dx, dy, clip, frame);
    n = 4;
  }
  for (int i = 0; i < n; ++i) {
    const PixelRect r = intersect(frame[i], ink);
    if (r.empty()) continue;
    b.parts[b.count++] = r;
    b.total += area_of(r);
  }
  return b;
}

// Where the copy does not know what lies below the part's pixels that are not opaque: the
// pixels it never saw or lost, and those under marks.
struct Unknown {
  PixelRect lost, marked;
};

// Blends the image over the kept rectangle of the copy into `out`, and tells where the copy did
// not know what lies below (those pixels of `out` are left to be blended again).
Unknown blend_over_copy(const ShapeImage& image, int dx, int dy, const KeptRect& kept, std::uint32_t* out) {
  Unknown u;
  const Rect& r = kept.rect;
  const int w = r.width();
  for (int y = r.y0; y < r.y1; ++y) {
    const std::uint32_t* src = image_row(image, y - dy) + (r.x0 - dx);
    const std::uint32_t* words = kept.row(y);
    std::uint32_t* dst = out + static_cast<std::size_t>(y - r.y0) * w;
    int lost0 = w, lost1 = -1, marked0 = w, marked1 = -1;
    for (int i = 0; i < w; ++i) {
      const std::uint32_t source = src[i];
      const std::uint32_t a = source >> 24;
      if (a == 255) {
        dst[i] = source & 0xffffff;
        continue;
      }
      const std::uint32_t below = words[i];
      if (word_known(below)) {
        dst[i] = a == 0 ? below : blend(source, below, a);
      } else if (word_marked(below)) {
        marked0 = std::min(marked0, i);
        marked1 = i;
      } else {
        lost0 = std::min(lost0, i);
        lost1 = i;
      }
    }
    if (lost1 >= 0) u.lost = bounding(u.lost, {r.x0 + lost0, y, r.x0 + lost1 + 1, y + 1});
    if (marked1 >= 0) u.marked = bounding(u.marked, {r.x0 + marked0, y, r.x0 + marked1 + 1, y + 1});
  }
  return u;
}

// A hash of what lies below the pixels that are not opaque: tokens where marks are, pixels elsewhere.
std::uint64_t below_hash(const KeptRect& kept, const ShapeImage& image, int dx, int dy, std::uint64_t h) {
  const Rect& r = kept.rect;
  for (int y = r.y0; y < r.y1; ++y) {
    const std::uint32_t* src = image_row(image, y - dy) + (r.x0 - dx);
    const std::uint32_t* words = kept.row(y);
    for (int i = 0; i < r.width(); ++i)
      if (src[i] >> 24 != 255) h = (h ^ words[i]) * 0x100000001b3ull;
  }
  return h;
}

// Reads `r` back into the copy; false when the read failed.
bool read_into_copy(Display* display, Drawable drawable, TrackedWindow& t, const Rect& r) {
  XImage* image = read_back(display, drawable, r);
  if (!image) return false;
  const ServerBack back = server_back(display, image);
  std::uint32_t* pixels = space_in(read_buffer, area_of(r));
  for (int y = 0; y < r.y1 - r.y0; ++y)
    for (int x = 0; x < r.x1 - r.x0; ++x)
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.x1 - r.x0) + x] = back.at(x, y);
  XDestroyImage(image);
  note_pixels(t.copy, r, pixels);
  return true;
}

}  // namespace

// The tracked window's way: what lies below comes from the copy; the server is asked only for
// what the copy does not know, and not even that when the same marks lay below last time.
Drawn draw_known(Display* display, Drawable drawable, GC gc, TrackedWindow& t, const CachedShape& shape,
                 const ShapeKey& key, int dx, int dy, const Rect& clip, const Rect& ink, bool split,
                 unsigned long foreground) {
  const BlendParts b = blend_parts(shape, dx, dy, clip, ink, split);
  const ShapeImage& image = shape.image;
  // the table of kept rectangles full: start again, so that all four parts stay kept
  if (t.copy.kept.size() + 4 > kept_limit) reset_copy(t.copy, t.width, t.height);
  const KeptRect* kept[4] = {};
  Unknown unknown[4];
  bool lost = false, marked = false;
  std::uint32_t* space = composite_space(b.total);
  std::uint32_t* out = space;
  for (int i = 0; i < b.count; ++i) {
    kept[i] = &keep_rect(t.copy, b.parts[i]);
    unknown[i] = blend_over_copy(image, dx, dy, *kept[i], out);
    lost = lost || !unknown[i].lost.empty();
    marked = marked || !unknown[i].marked.empty();
    out += area_of(b.parts[i]);
  }

  // marks below: the result of the last time the same marks lay there, if it was this
  BlendMemo* memo = nullptr;
  std::uint64_t below = 1469598103934665603ull;
  if (marked && !lost) {
    for (int i = 0; i < b.count; ++i) below = below_hash(*kept[i], image, dx, dy, below);
    memo = find_memo(key, dx, dy, clip);
    if (memo && memo->below == below && memo->pixels.size() == b.total)
      std::copy(memo->pixels.begin(), memo->pixels.end(), space);
    else
      memo = nullptr;
  }
  // otherwise what the copy does not know is read back, and those parts blended again
  out = space;
  for (int i = 0; i < b.count && !memo; ++i) {
    const PixelRect ask = bounding(unknown[i].lost, unknown[i].marked);
    if (!ask.empty()) {
      if (!read_into_copy(display, drawable, t, ask)) {
        forget_rect(t.copy, clip);
        return draw_opaque(display, drawable, gc, key, dx, dy) ? Drawn::opaque : Drawn::declined;
      }
      blend_over_copy(image, dx, dy, *kept[i], out);
    }
    out += area_of(b.parts[i]);
  }

  out = space;
  for (int i = 0; i < b.count; ++i) {
    const Rect& r = b.parts[i];
    if (!put_rect(display, drawable, gc, out, r)) return Drawn::declined;
    note_pixels(t.copy, r, out);
    out += area_of(r);
  }
  if (split) fill_bands(display, drawable, gc, shape, dx, dy, clip, foreground);
  if (marked && !lost && !memo) {
    BlendMemo* slot = find_memo(key, dx, dy, clip);
    if (!slot) {
      slot = &memos.entries[memos.next];
      memos.next = (memos.next + 1) % memos.entries.size();
    }
    *slot = BlendMemo{key, dx, dy, clip, below, true, std::move(slot->pixels)};
    slot->pixels.assign(space, space + b.total);
  }
  return Drawn::blended;
}


void clear_blend_memos() { memos = BlendMemos{}; }

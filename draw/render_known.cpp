// The copy's way of blending. A kept result (BlendMemo) stands for one placement of one shape;
// a new result for the same placement replaces it, and there are at most 32.
#include "draw/render_known.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "draw/frame_list.h"
#include "draw/pixel_io.h"
#include "draw/stored_shapes.h"

namespace {

using Rect = PixelRect;

std::vector<std::uint32_t> read_buffer;
std::vector<std::uint32_t> below_now;  // reused from shape to shape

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
  unsigned long read_serial = 0;  // no read-back it was made from has a lower request serial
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

// A part of the window that was covered when it was read back comes back with an exposure, and
// what was read there was undefined: the results read back before the exposure go.
void forget_exposed_memos(WindowCopy& copy) {
  if (copy.exposed.empty()) return;
  for (BlendMemo& m : memos.entries)
    if (m.used && m.read_serial <= copy.exposed_serial && !intersect(m.clip, copy.exposed).empty())
      m.used = false;
  copy.exposed = {};
  copy.exposed_serial = 0;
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
      const std::uint32_t below = words[i];
      if (is_opaque(source)) {
        dst[i] = source & 0xffffff;
      } else if (word_known(below)) {
        dst[i] = over(source, below);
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
      if (!is_opaque(src[i])) h = hash_mix(h, words[i]);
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

// One placement's blended parts in `space` (b.total words, part after part), with the copy's
// kept rectangle of each part and where the copy did not know what lay below.
struct KnownBlend {
  BlendParts b;
  const KeptRect* kept[4] = {};
  Unknown unknown[4];
  bool lost = false, marked = false;
  std::uint32_t* space = nullptr;
};

// The copy's rectangles of the parts, kept from now on.
KnownBlend keep_parts(TrackedWindow& t, const BlendParts& parts) {
  KnownBlend k;
  k.b = parts;
  // the table of kept rectangles full: start again, so that all four parts stay kept
  if (t.copy.kept.size() + 4 > kept_limit) reset_copy(t.copy, t.width, t.height);
  for (int i = 0; i < k.b.count; ++i) k.kept[i] = &keep_rect(t.copy, k.b.parts[i]);
  return k;
}

void blend_known(const ShapeImage& image, int dx, int dy, KnownBlend& k) {
  k.space = composite_space(k.b.total);
  std::uint32_t* out = k.space;
  for (int i = 0; i < k.b.count; ++i) {
    k.unknown[i] = blend_over_copy(image, dx, dy, *k.kept[i], out);
    k.lost = k.lost || !k.unknown[i].lost.empty();
    k.marked = k.marked || !k.unknown[i].marked.empty();
    out += area_of(k.b.parts[i]);
  }
}

// Calls each(word) for what the copy holds below every pixel of the parts that is not opaque,
// in order; stops when it returns false, and tells whether it never did.
template <typename Each>
bool each_below(const KnownBlend& k, const ShapeImage& image, int dx, int dy, Each each) {
  for (int i = 0; i < k.b.count; ++i) {
    const Rect& r = k.kept[i]->rect;
    for (int y = r.y0; y < r.y1; ++y) {
      const std::uint32_t* src = image_row(image, y - dy) + (r.x0 - dx);
      const std::uint32_t* words = k.kept[i]->row(y);
      for (int x = 0; x < r.width(); ++x)
        if (!is_opaque(src[x]) && !each(words[x])) return false;
    }
  }
  return true;
}

// The server's pixmap of the placement holds what would be drawn now: the same words below.
bool stored_matches(const StoredShape& s, const KnownBlend& k, const ShapeImage& image, int dx, int dy) {
  if (s.state != StoredState::ready || s.result.size() != k.b.total) return false;
  std::size_t i = 0;
  const std::size_t n = s.below.size();
  const bool same = each_below(k, image, dx, dy, [&](std::uint32_t w) { return i < n && s.below[i++] == w; });
  return same && i == n;
}

// The copy learns what the pixmap drew.
void note_stored(TrackedWindow& t, const StoredShape& s, const KnownBlend& k) {
  const std::uint32_t* from = s.result.data();
  for (int i = 0; i < k.b.count; ++i) {
    note_pixels(t.copy, k.b.parts[i], from);
    from += area_of(k.b.parts[i]);
  }
}

// The result of the last time the same marks lay below, copied into the space; null when there
// is none. `below` is the hash of what lies below now.
BlendMemo* recall_memo(const KnownBlend& k, const ShapeImage& image, const ShapeKey& key, int dx, int dy,
                       const Rect& clip, std::uint64_t& below) {
  for (int i = 0; i < k.b.count; ++i) below = below_hash(*k.kept[i], image, dx, dy, below);
  BlendMemo* memo = find_memo(key, dx, dy, clip);
  if (!memo || memo->below != below || memo->pixels.size() != k.b.total) return nullptr;
  std::copy(memo->pixels.begin(), memo->pixels.end(), k.space);
  return memo;
}

// Reads back what the copy does not know and blends those parts again; false when a read failed.
bool read_unknown(Display* display, Drawable drawable, TrackedWindow& t, const ShapeImage& image, int dx,
                  int dy, const KnownBlend& k) {
  std::uint32_t* out = k.space;
  bool sent = false;
  for (int i = 0; i < k.b.count; ++i) {
    const PixelRect ask = bounding(k.unknown[i].lost, k.unknown[i].marked);
    if (!ask.empty()) {
      // the server shows what the frame drew so far before it is asked
      if (!sent) send_recorded_now(display);
      sent = true;
      if (!read_into_copy(display, drawable, t, ask)) return false;
      blend_over_copy(image, dx, dy, *k.kept[i], out);
    }
    out += area_of(k.b.parts[i]);
  }
  return true;
}

// Uploads the blended parts, as fills and images when the GC fills solid, and notes them in the
// copy; false when an upload failed.
bool upload_parts(Display* display, Drawable drawable, GC gc, TrackedWindow& t, const KnownBlend& k, bool fills,
                  unsigned long foreground) {
  const std::uint32_t* out = k.space;
  for (int i = 0; i < k.b.count; ++i) {
    const Rect& r = k.b.parts[i];
    if (!send_pixels(display, drawable, gc, out, r, fills, foreground)) return false;
    note_pixels(t.copy, r, out);
    out += area_of(r);
  }
  return true;
}

// Keeps the blended parts for this placement and what lay below, in its old slot or the next.
void remember_memo(const KnownBlend& k, const ShapeKey& key, int dx, int dy, const Rect& clip,
                   std::uint64_t below, unsigned long read_serial) {
  BlendMemo* slot = find_memo(key, dx, dy, clip);
  if (!slot) {
    slot = &memos.entries[memos.next];
    memos.next = (memos.next + 1) % memos.entries.size();
  }
  *slot = BlendMemo{key, dx, dy, clip, below, read_serial, true, std::move(slot->pixels)};
  slot->pixels.assign(k.space, k.space + k.b.total);
}

// Keeps what the window shows of the placement in the server once it has been drawn the same
// way twice running (what lay below it, gathered before anything was read back, and what was
// drawn), unless a capture of it is on its way already. A placement whose pixels change from
// frame to frame is not captured at all. `s` is the placement's record when it has one.
void offer_to_server(Display* display, Drawable drawable, GC gc, TrackedWindow& t, const CachedShape& shape,
                     const ShapeKey& key, int dx, int dy, const Rect& clip, const Rect& ink, bool split,
                     const KnownBlend& k, StoredShape* s) {
  // nothing of it shows in the window
  if (intersect(clip, ink).empty()) return;
  if (!s) {
    PixelRect parts[5];
    std::copy(k.b.parts, k.b.parts + k.b.count, parts);
    int count = k.b.count;
    if (split) parts[count++] = intersect(middle_rect(shape, dx, dy), clip);
    s = stored_shape_record(display, drawable, key, dx, dy, clip, intersect(clip, ink), parts, count);
    if (!s) return;
  }
  const bool same = s->below == below_now && s->result.size() == k.b.total &&
                    std::equal(s->result.begin(), s->result.end(), k.space);
  if (!same) {
    s->below.swap(below_now);
    s->result.assign(k.space, k.space + k.b.total);
    s->state = StoredState::empty;
    return;
  }
  if (s->state != StoredState::pending) send_capture(display, gc, *s, t.depth);
}

}  // namespace

// The tracked window's way: what lies below comes from the copy; the server is asked only for
// what the copy does not know, and not even that when the same marks lay below last time; and
// when the server holds what would be drawn, it draws that.
Drawn draw_known(Display* display, Drawable drawable, GC gc, TrackedWindow& t, const CachedShape& shape,
                 const ShapeKey& key, int dx, int dy, const Rect& clip, const Rect& ink, bool split, bool fills,
                 unsigned long foreground) {
  const ShapeImage& image = shape.image;
  forget_exposed_memos(t.copy);
  KnownBlend k = keep_parts(t, blend_parts(shape, dx, dy, clip, ink, split));
  StoredShape* stored = find_stored_shape(display, drawable, key, dx, dy, clip);
  if (stored && stored_matches(*stored, k, image, dx, dy)) {
    send_stored(display, gc, *stored);
    note_stored(t, *stored, k);
    if (split) note_bands(t.copy, shape, dx, dy, clip);
    return Drawn::blended;
  }
  const unsigned long read_serial = NextRequest(display);
  blend_known(image, dx, dy, k);
  // what lies below now, for the server's copy of the result
  const bool storable = !k.lost && t.map == MapState::viewable;
  below_now.clear();
  if (storable) each_below(k, image, dx, dy, [](std::uint32_t w) {
    below_now.push_back(w);
    return true;
  });
  // marks below: the result of the last time the same marks lay there, if it was this
  const bool memorable = k.marked && !k.lost;
  std::uint64_t below = hash_start;
  const BlendMemo* memo = memorable ? recall_memo(k, image, key, dx, dy, clip, below) : nullptr;
  // otherwise what the copy does not know is read back, and those parts blended again
  if (!memo && !read_unknown(display, drawable, t, image, dx, dy, k)) {
    forget_rect(t.copy, clip);
    const ShapeImage opaque = rasterise_opaque(key);
    return send_pixels(display, drawable, gc, opaque.pixels.data(), {dx, dy, dx + opaque.width, dy + opaque.height},
                       false, foreground)
               ? Drawn::opaque
               : Drawn::declined;
  }
  if (!upload_parts(display, drawable, gc, t, k, fills, foreground)) return Drawn::declined;
  if (split) fill_bands(display, drawable, gc, shape, dx, dy, clip, foreground);
  if (memorable && !memo) remember_memo(k, key, dx, dy, clip, below, read_serial);
  if (storable) offer_to_server(display, drawable, gc, t, shape, key, dx, dy, clip, ink, split, k, stored);
  return Drawn::blended;
}

void clear_blend_memos() { memos = BlendMemos{}; }

// The damage of a frame: rectangles merged only where the merge costs little, so that a
// vertical and a horizontal line across a large area stay two thin rectangles.
#include "draw/damage.h"

#include <cstdint>

namespace {

std::int64_t area(const PixelRect& r) {
  return r.empty() ? 0 : std::int64_t{r.width()} * r.height();
}

// What merging a and b draws beyond what they cover themselves (at most).
std::int64_t waste(const PixelRect& a, const PixelRect& b) {
  return area(bounding(a, b)) - area(a) - area(b) + area(intersect(a, b));
}

// a and b drawn as one rectangle cost at most a quarter more than apart
bool cheap_merge(const PixelRect& a, const PixelRect& b) {
  return waste(a, b) * 4 <= area(a) + area(b);
}

void remove_at(Damage& d, int i) { d.rects[i] = d.rects[--d.count]; }

// Merges rectangle i with every one that it now merges cheaply with, again and again.
void settle(Damage& d, int i) {
  for (bool merged = true; merged;) {
    merged = false;
    for (int j = 0; j < d.count; ++j) {
      if (j == i || !cheap_merge(d.rects[i], d.rects[j])) continue;
      d.rects[i] = bounding(d.rects[i], d.rects[j]);
      remove_at(d, j);
      if (i == d.count) i = j;
      merged = true;
      break;
    }
  }
}

}  // namespace

void add_damage(Damage& damage, const PixelRect& r) {
  if (r.empty() || holds(damage, r)) return;
  for (int i = 0; i < damage.count; ++i)
    if (cheap_merge(damage.rects[i], r)) {
      damage.rects[i] = bounding(damage.rects[i], r);
      settle(damage, i);
      return;
    }
  if (damage.count >= damage_merged) {
    int best_i = 0, best_j = 1;
    std::int64_t best = INT64_MAX;
    for (int i = 0; i < damage.count; ++i)
      for (int j = i + 1; j < damage.count; ++j)
        if (const std::int64_t w = waste(damage.rects[i], damage.rects[j]); w < best) {
          best = w;
          best_i = i;
          best_j = j;
        }
    damage.rects[best_i] = bounding(damage.rects[best_i], damage.rects[best_j]);
    remove_at(damage, best_j);
    if (best_i == damage.count) best_i = best_j;
    settle(damage, best_i);
  }
  damage.rects[damage.count++] = r;
  settle(damage, damage.count - 1);
}

bool touches(const Damage& damage, const PixelRect& r) {
  for (int i = 0; i < damage.count; ++i)
    if (!intersect(damage.rects[i], r).empty()) return true;
  return false;
}

bool holds(const Damage& damage, const PixelRect& r) {
  for (int i = 0; i < damage.count; ++i)
    if (intersect(damage.rects[i], r) == r) return true;
  return false;
}

Damage damage_within(const Damage& damage, const PixelRect& r) {
  Damage out;
  for (int i = 0; i < damage.count; ++i) {
    const PixelRect part = intersect(damage.rects[i], r);
    if (!part.empty()) out.rects[out.count++] = part;
  }
  return out;
}

bool damage_outside(const Damage& damage, const PixelRect& r, Damage& out) {
  out = Damage{};
  for (int i = 0; i < damage.count; ++i) {
    const PixelRect& d = damage.rects[i];
    const PixelRect in = intersect(d, r);
    if (in.empty()) {
      if (out.count == damage_limit) return false;
      out.rects[out.count++] = d;
      continue;
    }
    // above, below, then left and right of the part inside
    const PixelRect pieces[4] = {{d.x0, d.y0, d.x1, in.y0}, {d.x0, in.y1, d.x1, d.y1}, {d.x0, in.y0, in.x0, in.y1},
                                 {in.x1, in.y0, d.x1, in.y1}};
    for (const PixelRect& piece : pieces) {
      if (piece.empty()) continue;
      if (out.count == damage_limit) return false;
      out.rects[out.count++] = piece;
    }
  }
  return true;
}

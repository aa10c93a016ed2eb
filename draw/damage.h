// The part of a window that a frame must draw again (no X): a few rectangles, which may
// overlap. Drawing a frame's requests clipped to it leaves the rest of the window as it was.
#pragma once
#include "draw/window_copy.h"

// add_damage keeps at most damage_merged rectangles; the rest of the room is for the pieces
// that damage_outside cuts.
constexpr int damage_merged = 16;
constexpr int damage_limit = 4 * damage_merged;

struct Damage {
  PixelRect rects[damage_limit];
  int count = 0;
};

// Adds `r` to the damage: into a rectangle it barely grows, else as a rectangle of its own; at
// damage_merged rectangles, the two whose bounds waste the least are merged.
void add_damage(Damage& damage, const PixelRect& r);
// Whether any rectangle of the damage meets `r`.
bool touches(const Damage& damage, const PixelRect& r);
// Whether one rectangle of the damage holds all of `r`.
bool holds(const Damage& damage, const PixelRect& r);
// The damage inside `r` only.
Damage damage_within(const Damage& damage, const PixelRect& r);
// The damage outside `r`, exactly (no merging): false when the pieces do not fit.
bool damage_outside(const Damage& damage, const PixelRect& r, Damage& out);

// Rounding of computed coordinates and colour channels to whole numbers, and halving.
#pragma once

// Halves away from zero, as static_cast<int>(std::round(v)) gives it for every finite v whose
// result fits an int, without the library call (the rasteriser rounds on its per-pixel path).
// The correction catches a sum magnitude + 0.5 that was itself rounded up to the next integer.
constexpr int round_half_away(double v) {
  const double magnitude = v < 0.0 ? -v : v;
  const int i = static_cast<int>(magnitude + 0.5);
  const int rounded = i - 0.5 > magnitude ? i - 1 : i;
  return v < 0.0 ? -rounded : rounded;
}

// Half of v rounded towards minus infinity (-3 gives -2), where v / 2 would round towards zero.
constexpr int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

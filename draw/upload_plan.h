// Planning the upload of known pixels (no X): where a rectangle of 0xRRGGBB pixels holds runs
// of one colour, a fill says them in a few bytes; only the rest goes as image data. Row runs
// that repeat in the next rows become one rectangle, and so do column runs (the sides of a
// shape, whose rows repeat) that the row runs left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/window_copy.h"

struct PlannedFill {
  PixelRect rect;
  std::uint32_t rgb = 0;
};

// The fills, sorted by colour so that one foreground serves each colour's run of requests, and
// the image rectangles; together they cover every pixel, and where they overlap they agree.
struct UploadPlan {
  std::vector<PlannedFill> fills;
  std::vector<PixelRect> images;
  // scratch: the pixels the fills cover, and the rectangles the next row or column may extend
  std::vector<std::uint8_t> covered;
  std::vector<std::size_t> open, next_open;
};

// The plan of `r`, whose pixels lie row by row in `pixels`; the plan's buffers are reused.
void plan_upload(const std::uint32_t* pixels, const PixelRect& r, UploadPlan& plan);

// Text in a style's font: shortening with "..." and caption placement.
#include "draw/text.h"

#include <algorithm>
#include <cmath>

#include "draw/font.h"
#include "draw/paint.h"
#include "draw/rounding.h"
#include "shell/theme.h"

namespace {

// The width of the first `length` bytes of `text`.
int prefix_text_width(XFontStruct* font, const std::string& text, std::size_t length) {
  return text_width(font, text.data(), static_cast<int>(length));
}

}  // namespace

std::string fit_text(const Style& style, const std::string& text, int max_width) {
  std::string fitted;
  fit_text_into(style, text, max_width, fitted);
  return fitted;
}

void fit_text_into(const Style& style, const std::string& text, int max_width, std::string& fitted) {
  fitted.clear();
  if (max_width <= 0) return;
  if (text_width(style.font, text) <= max_width) {
    fitted = text;
    return;
  }
  std::size_t keep = text.size();
  if (max_width < text_width(style.font, "...", 3)) {
    while (keep > 0 && prefix_text_width(style.font, text, keep) > max_width) --keep;
    fitted.assign(text, 0, keep);
    return;
  }
  // measure "prefix..." in one buffer, dropping the byte before the ellipsis each time
  fitted = text;
  fitted += "...";
  while (keep > 0 && prefix_text_width(style.font, fitted, keep + 3) > max_width) fitted.erase(--keep, 1);
  fitted.resize(keep + 3);
}

int text_inset(int font_height) {
  return std::max(2, static_cast<int>(std::lround(rounded_base(font_height) * rounded_look().inset_factor)));
}

int caption_inset(const Style& style) { return rounded_active() ? text_inset(font_height(style)) : 2; }

void draw_text_centered(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                        int x1, int y1, const std::string& text) {
  if (!style.font || text.empty()) return;
  const int w = x1 - x0;
  const int h = y1 - y0;
  const int inset = caption_inset(style);
  // one buffer for every caption of every frame (drawing is main-thread only)
  static std::string fitted;
  fit_text_into(style, text, w - 2 * inset, fitted);
  if (fitted.empty()) return;

  const int tw = text_width(style.font, fitted);

  // centred within the insets, but kept clear of the right inset when there is room
  int x = w - tw < 0 ? x0 + inset : x0 + std::max(inset, (w - tw) >> 1);
  if (x1 - inset - tw >= x0 + inset) x = std::min(x, x1 - inset - tw);
  const int sum = h + style.font->ascent - style.font->descent;
  const int y = y0 + floor_half(sum);
  paint_text(display, drawable, gc, style.font, style.text_pixel, x, y, fitted);
}

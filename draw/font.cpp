// Core X fonts and text: a font cache, a width cache (every redraw measures every visible
// string, often several times while fitting), shortening with "..." and caption placement.
#include "draw/font.h"
#include "draw/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "draw/colour.h"
#include "shell/display_close.h"
#include "shell/theme.h"

namespace {

struct FontKey {
  std::uintptr_t display;
  std::string name;

  bool operator<(const FontKey& other) const {
    if (display != other.display) return display < other.display;
    return name < other.name;
  }
};

constexpr std::size_t max_width_entries = 8192;

struct WidthCache {
  std::unordered_map<std::string, int> widths;
  std::string key;  // reused, so that a hit allocates nothing

  WidthCache() : widths(1) { widths.max_load_factor(1.0f); }
};

std::map<FontKey, XFontStruct*> font_cache;

WidthCache& width_cache() {
  static WidthCache cache;
  return cache;
}

// font id in decimal, a NUL, the text
void build_width_key(std::string& key, Font id, const char* text, int length) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id != 0);
  key.clear();
  while (n > 0) key.push_back(digits[--n]);
  key.push_back('\0');
  key.append(text, static_cast<std::size_t>(length));
}

// Inside XCloseDisplay: the display's fonts are freed while the connection still takes requests,
// and every width goes, since font ids are handed out again by the next connection.
void forget_fonts(Display* display) {
  const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(display);
  for (auto it = font_cache.begin(); it != font_cache.end();) {
    if (it->first.display != key) {
      ++it;
      continue;
    }
    XFreeFont(display, it->second);
    it = font_cache.erase(it);
  }
  width_cache().widths.clear();
}

// The width of the first `length` bytes of `text`.
int prefix_text_width(XFontStruct* font, const std::string& text, std::size_t length) {
  return text_width(font, text.data(), static_cast<int>(length));
}

}  // namespace

XFontStruct* open_font(Display* display, const std::string& name) {
  if (name.empty()) return nullptr;
  if (no_cache()) return XLoadQueryFont(display, name.c_str());
  FontKey key{reinterpret_cast<std::uintptr_t>(display), name};
  auto found = font_cache.find(key);
  if (found != font_cache.end()) return found->second;
  // a failure is not remembered, so the next request asks the server again
  XFontStruct* font = XLoadQueryFont(display, name.c_str());
  if (!font) return nullptr;
  forget_on_close(display, forget_fonts);
  font_cache.emplace(std::move(key), font);
  return font;
}

XFontStruct* open_font_chain(Display* display, const std::string& name) {
  XFontStruct* font = open_font(display, name);
  if (!font) font = open_font(display, "fixed");
  if (!font) font = open_font(display, "helvetica");
  if (!font) {
    std::printf("Failed to load any font (tried: %s%sfixed, helvetica)\n", name.c_str(),
                name.empty() ? "" : ", ");
    std::fflush(stdout);
  }
  return font;
}

int text_width(XFontStruct* font, const char* text, int length) {
  if (length < 0) length = 0;
  if (!font) return 8 * length;
  if (no_cache()) return XTextWidth(font, text, length);

  WidthCache& cache = width_cache();
  build_width_key(cache.key, font->fid, text, length);
  auto found = cache.widths.find(cache.key);
  if (found != cache.widths.end()) return found->second;
  const int width = XTextWidth(font, text, length);
  if (cache.widths.size() > max_width_entries) cache.widths.clear();
  cache.widths.emplace(cache.key, width);
  return width;
}

int text_width(XFontStruct* font, const std::string& text) {
  return text_width(font, text.data(), static_cast<int>(text.size()));
}

int text_width_uncached(XFontStruct* font, const char* text, int length) {
  if (length < 0) length = 0;
  if (!font) return 8 * length;
  return XTextWidth(font, text, length);
}

void prefix_widths(XFontStruct* font, const char* text, int length, std::vector<int>& widths) {
  if (length < 0) length = 0;
  widths.resize(static_cast<std::size_t>(length) + 1);
  widths[0] = 0;
  for (int i = 0; i < length; ++i) widths[i + 1] = widths[i] + text_width_uncached(font, text + i, 1);
}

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

void draw_text_centered(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                        int x1, int y1, const std::string& text) {
  if (!style.font || text.empty()) return;
  const int w = x1 - x0;
  const int h = y1 - y0;
  const int inset = rounded_active() ? text_inset(font_height(style)) : 2;
  // one buffer for every caption of every frame (drawing is main-thread only)
  static std::string fitted;
  fit_text_into(style, text, w - 2 * inset, fitted);
  if (fitted.empty()) return;

  XSetFont(display, gc, style.font->fid);
  XSetForeground(display, gc, style.text_pixel);
  const int tw = text_width(style.font, fitted);

  // centred within the insets, but kept clear of the right inset when there is room
  int x = w - tw < 0 ? x0 + inset : x0 + std::max(inset, (w - tw) >> 1);
  if (x1 - inset - tw >= x0 + inset) x = std::min(x, x1 - inset - tw);
  const int sum = h + style.font->ascent - style.font->descent;
  const int y = y0 + (sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
  paint_string(display, drawable, gc, style.font, x, y, fitted.data(), static_cast<int>(fitted.size()));
}

std::size_t font_cache_size() { return font_cache.size(); }
std::size_t text_width_cache_size() { return width_cache().widths.size(); }
void clear_text_width_cache() { width_cache().widths.clear(); }

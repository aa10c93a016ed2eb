// Core X fonts: a font cache, a fallback chain and a width cache (every redraw measures every
// visible string, often several times while fitting).
#include "draw/font.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "draw/colour.h"  // no_cache
#include "shell/display_close.h"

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

std::size_t font_cache_size() { return font_cache.size(); }
std::size_t text_width_cache_size() { return width_cache().widths.size(); }
void clear_text_width_cache() { width_cache().widths.clear(); }

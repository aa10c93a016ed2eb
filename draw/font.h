// Core X fonts: opening with a cache and fallback chain, measuring with a width cache. Knows
// nothing of styles; the text operations that take a Style are in draw/text.h.
#pragma once
#include <X11/Xlib.h>
#include <cstddef>
#include <string>
#include <vector>

// Opening (cached per display until it closes)
XFontStruct* open_font(Display* display, const std::string& name);
// The name, then "fixed", then "helvetica"; prints "Failed to load any font ..." when all fail.
XFontStruct* open_font_chain(Display* display, const std::string& name);

// Widths: 8 pixels per byte without a font.
int text_width(XFontStruct* font, const char* text, int length);
int text_width(XFontStruct* font, const std::string& text);
// Measured afresh, without the width cache, for texts that change with every key (an editor's
// prefixes), which would only fill the cache with entries that are never asked for again.
int text_width_uncached(XFontStruct* font, const char* text, int length);
// The width of every prefix at once, in one pass and without the cache: widths[i] is the width
// of the first i bytes, i = 0..length, as text_width gives it (a core font's text is as wide as
// its characters together).
void prefix_widths(XFontStruct* font, const char* text, int length, std::vector<int>& widths);

// Test seams
std::size_t font_cache_size();
std::size_t text_width_cache_size();
void clear_text_width_cache();

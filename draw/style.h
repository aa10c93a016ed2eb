// Named drawing styles and the window's style table.
#pragma once
#include <X11/Xlib.h>
#include <string>
#include <vector>

#include "shell/rgb.h"

struct Style {
  unsigned long fill_pixel = 0;
  unsigned long shade_pixel = 0;
  unsigned long line_pixel = 0;
  unsigned long text_pixel = 0;
  Rgb fill_rgb;
  Rgb shade_rgb;
  Rgb line_rgb;
  Rgb text_rgb;
  bool has_rgb = false;
  int radius = 0;
  int line_width = 1;
  XFontStruct* font = nullptr;  // owned by the font cache
  std::string name;
};

struct StyleTable {
  std::vector<Style> styles;
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  int active_index = 0;
};

// Appends a style; adds nothing (after the font chain's message) when no font opens.
bool style_table_add(StyleTable& table, const std::string& name, const Rgb& fill, const Rgb& shade,
                     const Rgb& line, const Rgb& text, int radius, int line_width,
                     const std::string& font_name);
// A copy of the named style, else of the active one, else the blank style.
Style style_lookup(StyleTable& table, const std::string& name);

// Ascent plus descent of the style's font; 0 without a font.
int font_height(const Style& style);

// The start-up styles "default" (theme colours when a theme is chosen) and "dark",
// then "default" made active.
void add_startup_styles(StyleTable& table);

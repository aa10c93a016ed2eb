// Named drawing styles: colours allocated once when a style is added, looked up by name on
// every draw.
#include "draw/style.h"

#include "draw/colour.h"
#include "draw/font.h"
#include "shell/theme.h"

// Fills a local Style and appends it only after its font has opened, so a failure leaves the table
// as it was. Names are not checked for duplicates.
bool style_table_add(StyleTable& table, const std::string& name, const Rgb& fill, const Rgb& shade,
                     const Rgb& line, const Rgb& text, int radius, int line_width,
                     const std::string& font_name) {
  Style style;
  style.fill_pixel = alloc_rgb(table.display, table.screen, fill);
  style.shade_pixel = alloc_rgb(table.display, table.screen, shade);
  style.line_pixel = alloc_rgb(table.display, table.screen, line);
  style.text_pixel = alloc_rgb(table.display, table.screen, text);
  style.fill_rgb = fill;
  style.shade_rgb = shade;
  style.line_rgb = line;
  style.text_rgb = text;
  // Tells these colours from those of a blank Style, where the flag stays false.
  style.has_rgb = true;
  style.radius = radius;
  style.line_width = line_width;
  style.name = name;

  style.font = open_font_chain(table.display, font_name);
  if (!style.font) return false;
  table.styles.push_back(style);
  return true;
}

// The first match wins, so a style added later under the same name is not reached by name.
Style style_lookup(StyleTable& table, const std::string& name) {
  if (!name.empty()) {
    for (const Style& style : table.styles)
      if (style.name == name) return style;
  }
  // Must precede the index repair below: with no styles, even index 0 would be out of range.
  if (table.styles.empty()) return Style{};
  // The repair is stored in the table: with 2 styles, an active_index of 5 becomes 0 for later
  // lookups too.
  if (table.active_index < 0 || table.active_index >= static_cast<int>(table.styles.size()))
    table.active_index = 0;
  return table.styles[table.active_index];
}

int font_height(const Style& style) { return style.font ? style.font->ascent + style.font->descent : 0; }

void add_startup_styles(StyleTable& table) {
  // name, fill, shade, line, text, radius, line width, font
  const char* const font_name = "-misc-fixed-medium-r-normal--13-*";
  const Theme* theme = current_theme();
  if (theme) {
    style_table_add(table, "default", theme->surface, theme->border, theme->foreground,
                    theme->foreground, 6, 1, font_name);
  } else {
    style_table_add(table, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                    {20, 20, 20}, 6, 1, font_name);
  }
  style_table_add(table, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240},
                  6, 1, font_name);

  // Searched by name because "default" need not be at index 0: the table may already hold styles,
  // or its font may have failed to open, which leaves active_index unchanged.
  for (std::size_t i = 0; i < table.styles.size(); ++i) {
    if (table.styles[i].name == "default") {
      table.active_index = static_cast<int>(i);
      return;
    }
  }
}

// Helpers shared by the widget kinds: construction of the common fields, the hit test and
// text measuring.
#include "widgets/widget.h"

#include "draw/colour.h"
#include "draw/font.h"
#include "draw/paint.h"
#include "draw/shape.h"

// Fills in the common widget fields and gives the widget kinds their shared hit test, text width,
// style and colour lookups. A widget refers to its style by name, and widget_style returns it by
// value, so a caller can alter its copy for one drawing without touching the table.
Widget make_widget(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y,
                   int width, int height, const char* class_name, const char* text) {
  Widget w;
  w.display = display;
  w.screen = screen;
  w.drawable = drawable;
  w.gc = gc;
  w.styles = styles;
  w.x0 = x;
  w.y0 = y;
  w.x1 = x + width;
  w.y1 = y + height;
  w.class_name = class_name;
  w.text = text;
  return w;
}

bool widget_hit(const Widget& widget, int x, int y) {
  // Recomputed from the current edges on each test, so a resized widget needs no extra update.
  int radius = corner_radius(widget.x1 - widget.x0, widget.y1 - widget.y0, 0);
  return hit_rounded(x, y, widget.x0, widget.y0, widget.x1, widget.y1, radius);
}

int measure(const Style& style, const std::string& s) { return text_width(style.font, s); }

Style widget_style(const Widget& widget) {
  if (!widget.styles) return Style{};
  return style_lookup(*widget.styles, widget.style_name);
}

unsigned long colour_pixel(const Widget& widget, const Rgb& colour) {
  if (widget.styles && widget.styles->display)
    return alloc_rgb(widget.styles->display, widget.styles->screen, colour);
  return alloc_rgb(widget.display, widget.screen, colour);
}

void draw_widget_text(const Widget& widget, const Style& style, unsigned long pixel, int x, int y,
                      const std::string& text) {
  if (!style.font || text.empty()) return;
  paint_text(widget.display, widget.drawable, widget.gc, style.font, pixel, x, y, text);
}

void use_text_colour(const Widget& widget, Style& style, const Rgb& colour) {
  // The pixel and the colour are replaced together so that both describe the same text colour.
  style.text_pixel = colour_pixel(widget, colour);
  style.text_rgb = colour;
  style.has_rgb = true;
}

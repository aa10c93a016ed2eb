// The fields every widget record begins with, and the helpers the widget kinds share.
//
// Each kind (Label, Button, TextEntry, Graph, ListView) is a plain record whose first member is
// `Widget base`, with non-virtual operations: handle_key / handle_press / handle_release /
// handle_motion return true when they consumed the event, and draw() only reads fields.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "draw/style.h"

struct Widget {
  Display* display = nullptr;
  int screen = 0;
  Window drawable = 0;
  GC gc = nullptr;
  StyleTable* styles = nullptr;
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  std::string class_name;
  std::string text;
  std::string style_name;  // empty: the table's active style
  unsigned char visible = 1;
  unsigned char enabled = 1;
  unsigned char focused = 0;
};

// Construction
// Common fields from the constructor arguments (x1 = x + width, y1 = y + height).
Widget make_widget(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y,
                   int width, int height, const char* class_name, const char* text);

// Geometry and measuring (no X)
// The point inside the rectangle, rounded corners excluded in rounded mode.
bool widget_hit(const Widget& widget, int x, int y);
// Text width in the style's font; 8 pixels per byte without one.
int measure(const Style& style, const std::string& s);

// Drawing helpers
// A copy of the widget's style; the blank style when it has no table.
Style widget_style(const Widget& widget);
// The pixel value of a colour, allocated on the display and screen of the widget's style table,
// or on the widget's own when the table has no display.
unsigned long colour_pixel(const Widget& widget, const Rgb& colour);
// Text at a baseline in the style's font and `pixel`; nothing without a font or text.
void draw_widget_text(const Widget& widget, const Style& style, unsigned long pixel, int x, int y,
                      const std::string& text);
// The style copy's text colour replaced by `colour` (a disabled widget's caption).
void use_text_colour(const Widget& widget, Style& style, const Rgb& colour);

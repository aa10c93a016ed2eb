// Text in a style's font: shortening to a width with "..." and centring a caption in a box.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "draw/style.h"

// Fitting (no X without a font): the text, else its longest prefix with "..." that fits, else
// the longest bare prefix when not even "..." fits; empty for a width of 0 or less.
std::string fit_text(const Style& style, const std::string& text, int max_width);
void fit_text_into(const Style& style, const std::string& text, int max_width, std::string& fitted);

// Placement: the caption's inset from a box's sides for a font height in the rounded look, and
// for a style's font in the current look (2 without the rounded look).
int text_inset(int font_height);
int caption_inset(const Style& style);
// The caption fitted between the insets and centred in [x0, x1) x [y0, y1).
void draw_text_centered(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                        int x1, int y1, const std::string& text);

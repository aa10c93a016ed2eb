// Rounded boxes, buttons and panels, and the point-in-rounded-box test.
#pragma once
#include <X11/Xlib.h>

#include "draw/style.h"
#include "shell/rgb.h"

// Geometry (no X)
int corner_radius(int w, int h, int font_height);
bool hit_rounded(int px, int py, int x0, int y0, int x1, int y1, int radius);
int button_radius(int w, int h, int font_height);  // the small-factor radius of draw_button_box

// Gradient colours of a base colour
Rgb gradient_top(const Rgb& colour);
Rgb gradient_bottom(const Rgb& colour);

// Drawing on the shared GC: anti-aliased when the rasteriser accepts, X primitives otherwise
void fill_rounded(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                  int y1);
void stroke_rounded(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                    int y1);
void draw_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void draw_button_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0, int x1,
                     int y1);
// The caller sets the foreground to the panel colour first.
void fill_panel(Display* display, Drawable drawable, GC gc, const Style& style, const Rgb& colour, bool themed,
                double shadow_factor, int x0, int y0, int x1, int y1, bool rounded);

// Whether the last fill_panel was rasterised; reading it clears it.
bool take_panel_rasterised();

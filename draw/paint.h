// The core-protocol drawing calls of the toolkit, each one noted for the tracked window's copy
// of its pixels (draw/tracked_window.h): fills as the pixels they leave, everything else as a
// mark over its bounds. Widgets draw through these and never call Xlib's drawing requests
// themselves, or a shape drawn later would blend over what the copy wrongly believes is there.
// They draw with the GC as it is; set the foreground, font and line width first.
#pragma once
#include <X11/Xlib.h>

#include <string>

// GC state that the drawing calls below draw with (set, not noted: the marks read it back)
void set_line_width(Display* display, GC gc, int width);
void set_line_style(Display* display, GC gc, int line_style);  // LineSolid, LineOnOffDash, ...
void set_text_gc(Display* display, GC gc, const XFontStruct* font, unsigned long pixel);  // font, foreground

// Clipping of a GC: whatever is drawn with it lands inside [x, x + w) x [y, y + h) until
// paint_unclip. Shapes (draw/render.h) are drawn unclipped.
void paint_clip(Display* display, GC gc, int x, int y, int w, int h);
void paint_unclip(Display* display, GC gc);

// What is drawn next in the frame lies over what was drawn inside the rectangle so far (a
// crosshair over a plot), so that the engine can keep that in the server and mend from it.
void paint_overlay(Display* display, Drawable drawable, int x, int y, int w, int h);

// Areas
void paint_clear(Display* display, Window window, int x, int y, int w, int h);  // to the background
void paint_fill(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h);
void paint_fill_arc(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h, int angle1,
                    int angle2);

// Lines and outlines
void paint_line(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1);
void paint_lines(Display* display, Drawable drawable, GC gc, XPoint* points, int count);
void paint_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h);
void paint_arc(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h, int angle1, int angle2);

// Text at a baseline in the GC's font and foreground, which must be `font`
void paint_string(Display* display, Drawable drawable, GC gc, const XFontStruct* font, int x, int y,
                  const char* text, int length);
// The same with the font and the foreground set first (set_text_gc, then paint_string)
void paint_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font, unsigned long pixel, int x,
                int y, const char* text, int length);
inline void paint_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font, unsigned long pixel,
                       int x, int y, const std::string& text) {
  paint_text(display, drawable, gc, font, pixel, x, y, text.data(), static_cast<int>(text.size()));
}

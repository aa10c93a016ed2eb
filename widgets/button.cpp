// Button: press and release decide a click; draw shows the pressed look and the focus ring.
#include "widgets/button.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <utility>

#include "draw/text.h"
#include "draw/paint.h"
#include "draw/shape.h"

Button::Button(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y,
               int width, int height)
    : base(make_widget(display, screen, drawable, gc, styles, x, y, width, height, "GtkButton", "Button")) {}

bool Button::handle_press(int x, int y, int button) {
  if (!base.visible) return false;
  if (!widget_hit(base, x, y)) return false;
  if (base.enabled != 1 || button != 1) return false;
  base.focused = 1;
  pressed = 1;
  return true;
}

// Ends a press made on this button; a release that was not preceded by one is not ours.
bool Button::handle_release(int x, int y, int button) {
  if (pressed != 1 || button != 1) return false;
  pressed = 0;
  if (!base.visible) return true;
  if (!widget_hit(base, x, y)) return true;
  if (on_click) on_click();
  return true;
}

bool Button::handle_key(unsigned long keysym) {
  if (!base.focused || !base.enabled) return false;
  if (keysym != XK_Return && keysym != XK_space) return false;
  if (on_click) on_click();
  return true;
}

void Button::draw() const {
  if (!base.visible) return;
  Style style = widget_style(base);
  if (!base.enabled) use_text_colour(base, style, disabled_rgb);
  // a held button shows the shade colour
  if (pressed == 1) {
    std::swap(style.fill_pixel, style.shade_pixel);
    style.fill_rgb = style.shade_rgb;
  }
  draw_button_box(base.display, base.drawable, base.gc, style, base.x0, base.y0, base.x1, base.y1);
  draw_text_centered(base.display, base.drawable, base.gc, style, base.x0, base.y0, base.x1, base.y1,
                     base.text);
  if (base.focused == 1) {
    XSetForeground(base.display, base.gc, style.line_pixel);
    set_line_width(base.display, base.gc, 1);  // a rasterised box set none
    paint_rectangle(base.display, base.drawable, base.gc, base.x0 + 3, base.y0 + 3, base.x1 - base.x0 - 6,
                    base.y1 - base.y0 - 6);
  }
  XFlush(base.display);
}

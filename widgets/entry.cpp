// Text entry: the filters, caret geometry and scrolling, key and pointer editing, and draw.
// Every read of `text` clamps caret, anchor and counts to the text, whatever they hold.
#include "widgets/entry.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/font.h"
#include "draw/paint.h"
#include "draw/shape.h"
#include "shell/theme.h"

namespace {

int text_length(const TextEntry& entry) { return static_cast<int>(entry.base.text.size()); }

int clamp_to_text(const TextEntry& entry, int i) { return std::clamp(i, 0, text_length(entry)); }

bool printable(unsigned char c) { return c >= 32 && c <= 126; }

// The character after the digit and case filters, or -1 when it is dropped.
int filtered(const TextEntry& entry, unsigned char c) {
  if (entry.digits_only && (c < '0' || c > '9')) return -1;
  if (entry.case_mode == 1 && c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (entry.case_mode == 2 && c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  return c;
}

// The geometry below takes the style looked up once by the caller. Prefixes are measured
// without the width cache: each key makes new ones, which would only fill it.
int prefix_in(const TextEntry& entry, const Style& style, int n) {
  if (n <= 0) return 0;
  return text_width_uncached(style.font, entry.base.text.data(), std::min(n, text_length(entry)));
}

// The width of every prefix of the text, in one pass, for the operations that need many of
// them; a buffer shared by every entry (main thread only), so that a key costs one pass over a
// long text and not one measurement from the start per character.
const std::vector<int>& prefix_table(const TextEntry& entry, const Style& style) {
  static std::vector<int> widths;
  prefix_widths(style.font, entry.base.text.data(), text_length(entry), widths);
  return widths;
}

// Window x of byte 0 when not scrolled, for a text `width` pixels wide.
int origin_for(const TextEntry& entry, int width) {
  int o = entry.base.x0 + entry_padding();
  if (entry.align > 0 && !entry.base.text.empty()) {
    int extra = (entry.base.x1 - entry.base.x0) - 2 * entry_padding() - width;
    if (extra > 0) o += entry.align == 1 ? extra / 2 : extra;
  }
  return o;
}

int origin_in(const TextEntry& entry, const Style& style) {
  return origin_for(entry, entry.align > 0 ? prefix_in(entry, style, text_length(entry)) : 0);
}

void scroll_in(TextEntry& entry, const Style& style) {
  long long cx = prefix_in(entry, style, entry.caret);
  long long room = (entry.base.x1 - entry.base.x0) - 2 * entry_padding();
  long long scroll = entry.scroll_x;
  if (cx - scroll > room) scroll = cx - room;
  if (cx < scroll) scroll = cx;
  entry.scroll_x = static_cast<int>(std::max(scroll, 0LL));
}

// The editing operations of handle_key, on a caret and anchor already clamped to the text.

bool is_caret_key(unsigned long keysym) {
  return keysym == XK_Left || keysym == XK_Right || keysym == XK_Home || keysym == XK_End;
}

// Left and Right first collapse a selection to its near end; then step one byte.
void move_caret(TextEntry& entry, unsigned long keysym) {
  int& caret = entry.caret;
  int& anchor = entry.anchor;
  int length = text_length(entry);
  bool selection = caret != anchor;
  if (keysym == XK_Left) caret = selection ? std::min(caret, anchor) : std::max(caret - 1, 0);
  else if (keysym == XK_Right) caret = selection ? std::max(caret, anchor) : std::min(caret + 1, length);
  else if (keysym == XK_Home) caret = 0;
  else caret = length;
  anchor = caret;
}

// Backspace: the selection, else the byte before the caret; false when there is nothing to erase.
bool erase_before(TextEntry& entry) {
  if (entry.caret != entry.anchor) {
    entry.delete_selection();
    return true;
  }
  if (entry.caret == 0) return false;
  entry.base.text.erase(static_cast<std::size_t>(entry.caret - 1), 1);
  entry.caret = entry.anchor = entry.caret - 1;
  return true;
}

// Delete: the selection, else the byte after the caret; false when there is nothing to erase.
bool erase_after(TextEntry& entry) {
  if (entry.caret != entry.anchor) {
    entry.delete_selection();
    return true;
  }
  if (entry.caret == text_length(entry)) return false;
  entry.base.text.erase(static_cast<std::size_t>(entry.caret), 1);
  entry.anchor = entry.caret;
  return true;
}

// Typed or pasted characters replace the selection; each passes the filters, up to
// max_length. They go in at once: a long paste shifts the text after the caret only once.
void insert_text(TextEntry& entry, const char* chars, std::size_t length) {
  if (entry.caret != entry.anchor) entry.delete_selection();
  std::size_t room = std::string::npos;
  if (entry.max_length > 0) room = static_cast<std::size_t>(std::max(entry.max_length - text_length(entry), 0));
  std::string kept;
  for (std::size_t i = 0; i < length && kept.size() < room; ++i) {
    unsigned char byte = static_cast<unsigned char>(chars[i]);
    int c = printable(byte) ? filtered(entry, byte) : -1;
    if (c >= 0) kept.push_back(static_cast<char>(c));
  }
  entry.base.text.insert(static_cast<std::size_t>(entry.caret), kept);
  entry.caret += static_cast<int>(kept.size());
  entry.anchor = entry.caret;
}

// A line break (CR, LF or CR LF) or a tab in pasted text becomes one blank.
std::string blanks_for_breaks(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
  }
  return out;
}

}  // namespace

int entry_padding() {
  if (!rounded_active()) return 8;
  return static_cast<int>(std::lround(rounded_base(0) * rounded_look().inset_factor));
}

TextEntry::TextEntry(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y,
                     int width, int height)
    : base(make_widget(display, screen, drawable, gc, styles, x, y, width, height, "GtkEntry", "Sample text")) {
  caret = anchor = text_length(*this);
  if (const Theme* theme = current_theme()) {
    base_rgb = theme->background;
    disabled_base_rgb = theme->surface;
    focus_rgb = theme->accent;
    selection_rgb = theme->selection;
    placeholder_rgb = theme->muted;
    disabled_text_rgb = theme->muted;
    caret_rgb = theme->foreground;
  }
}

int TextEntry::prefix_width(int n) const { return prefix_in(*this, widget_style(base), n); }

int TextEntry::text_origin_x() const { return origin_in(*this, widget_style(base)); }

void TextEntry::scroll_to_caret() { scroll_in(*this, widget_style(base)); }

int TextEntry::caret_index_at(int x) const {
  const std::vector<int>& widths = prefix_table(*this, widget_style(base));
  long long target = static_cast<long long>(x) - origin_for(*this, widths.back()) + scroll_x;
  int best = 0;
  long long best_distance = std::llabs(target);
  int length = text_length(*this);
  for (int i = 1; i <= length; ++i) {
    long long d = std::llabs(widths[static_cast<std::size_t>(i)] - target);
    if (d < best_distance) {  // ties keep the smaller index
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void TextEntry::set_text(const std::string& s) {
  std::string& text = base.text;
  text.clear();
  for (char c : s) {
    int kept = filtered(*this, static_cast<unsigned char>(c));
    if (kept >= 0) text.push_back(static_cast<char>(kept));
  }
  if (max_length > 0 && text_length(*this) > max_length) text.resize(static_cast<std::size_t>(max_length));
  caret = anchor = text_length(*this);
  scroll_x = 0;
  scroll_to_caret();
}

void TextEntry::delete_selection() {
  int lo = clamp_to_text(*this, std::min(caret, anchor));
  int hi = clamp_to_text(*this, std::max(caret, anchor));
  base.text.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
  caret = anchor = lo;
}

std::string TextEntry::selected_text() const {
  if (password == 1 && reveal == 0) return {};
  int lo = clamp_to_text(*this, std::min(caret, anchor));
  int hi = clamp_to_text(*this, std::max(caret, anchor));
  return base.text.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
}

// An edit like a typed key's: on_change runs also when the filters kept nothing.
bool TextEntry::paste(const std::string& s) {
  if (!base.enabled || !editable) return false;
  caret = clamp_to_text(*this, caret);
  anchor = clamp_to_text(*this, anchor);
  const std::string line = blanks_for_breaks(s);
  insert_text(*this, line.data(), line.size());
  scroll_to_caret();
  if (on_change) on_change();
  return true;
}

bool TextEntry::cut_selection() {
  if (!base.enabled || !editable || selected_text().empty()) return false;
  delete_selection();
  scroll_to_caret();
  if (on_change) on_change();
  return true;
}

ClipboardKey clipboard_key(unsigned long keysym, unsigned int modifiers) {
  // Ctrl with Alt is another shortcut; Shift, Lock and NumLock do not matter with Ctrl
  const bool ctrl = (modifiers & ControlMask) && !(modifiers & Mod1Mask);
  if (ctrl && (keysym == XK_c || keysym == XK_C)) return clipboard_copy;
  if (ctrl && (keysym == XK_x || keysym == XK_X)) return clipboard_cut;
  if (ctrl && (keysym == XK_v || keysym == XK_V)) return clipboard_paste;
  const bool shift_only = (modifiers & (ShiftMask | ControlMask | Mod1Mask)) == ShiftMask;
  if (shift_only && (keysym == XK_Insert || keysym == XK_KP_Insert)) return clipboard_paste;
  return clipboard_none;
}

bool TextEntry::handle_key(unsigned long keysym, const char* chars) {
  if (!base.focused || !base.enabled) return false;
  if (keysym == XK_Return || keysym == XK_KP_Enter) {
    if (on_activate) on_activate();
    return true;
  }
  bool caret_key = is_caret_key(keysym);
  bool edit_key = keysym == XK_BackSpace || keysym == XK_Delete ||
                  (chars && printable(static_cast<unsigned char>(chars[0])));
  if (!caret_key && !(editable && edit_key)) return false;
  caret = clamp_to_text(*this, caret);
  anchor = clamp_to_text(*this, anchor);

  // caret movement works even when the text is not editable
  if (caret_key) {
    move_caret(*this, keysym);
    scroll_to_caret();
    return true;
  }
  bool changed = true;
  switch (keysym) {
    case XK_BackSpace:
      changed = erase_before(*this);
      break;
    case XK_Delete:
      changed = erase_after(*this);
      break;
    default:
      insert_text(*this, chars, std::strlen(chars));
      break;
  }
  if (!changed) return true;
  scroll_to_caret();
  if (on_change) on_change();
  return true;
}

bool TextEntry::handle_press(int x, int y, int button) {
  if (!base.visible || !widget_hit(base, x, y) || base.enabled != 1) return false;
  // the middle button pastes where it is pressed: the caret goes there, and no drag starts
  if (button == 2 && editable) {
    base.focused = 1;
    caret = anchor = caret_index_at(x);
    scroll_to_caret();
    return true;
  }
  if (button != 1) return false;
  base.focused = 1;
  caret = anchor = caret_index_at(x);
  if (select_all_on_click == 1) {
    anchor = 0;
    caret = text_length(*this);
  }
  drag_selecting = 1;
  scroll_to_caret();
  return true;
}

// A drag needs neither focus nor the pointer inside the field.
bool TextEntry::handle_motion(int x, int /*y*/) {
  if (drag_selecting != 1) return false;
  caret = caret_index_at(x);
  scroll_to_caret();
  return true;
}

bool TextEntry::handle_release(int /*x*/, int /*y*/, int button) {
  if (button != 1 || drag_selecting != 1) return false;
  drag_selecting = 0;
  return true;
}

namespace {

// The box in the base (or disabled) colour; the outline in the focus colour, twice as wide, when
// focused. A 2-pixel line covers the pixel before its path as well, so the ring's path runs one
// pixel in on the top and left: it covers x0..x1 and y0..y1 as the plain outline does, and
// nothing outside the rectangle that the frame clears is left of it once the focus goes.
void draw_entry_box(const TextEntry& entry, const Style& style) {
  const Widget& base = entry.base;
  Style box = style;
  const Rgb& fill = base.enabled ? entry.base_rgb : entry.disabled_base_rgb;
  box.fill_pixel = colour_pixel(base, fill);
  box.fill_rgb = fill;
  box.has_rgb = true;
  fill_rounded(base.display, base.drawable, base.gc, box, base.x0, base.y0, base.x1, base.y1);
  if (base.focused == 1) {
    Style outline = style;
    outline.line_pixel = colour_pixel(base, entry.focus_rgb);
    outline.line_rgb = entry.focus_rgb;
    outline.has_rgb = true;
    outline.line_width = 2;
    stroke_rounded(base.display, base.drawable, base.gc, outline, base.x0 + 1, base.y0 + 1, base.x1, base.y1);
  } else {
    stroke_rounded(base.display, base.drawable, base.gc, style, base.x0, base.y0, base.x1, base.y1);
  }
}

// Whether a character drawn at window x `left` may ink pixels outside the entry's rectangle.
bool leaves_box(const Widget& base, const XFontStruct* font, long long left) {
  return left + std::min<int>(0, font->min_bounds.lbearing) < base.x0 || left + font->max_bounds.rbearing > base.x1;
}

// The text one character at a time, a partly visible character whole; `shift` is the window x
// of byte 0, `widths` the prefix widths. The placeholder at `origin` while the text is empty.
// A character at the edge of scrolled text is clipped to the entry's rectangle: the frame clears
// only that rectangle, and what it drew beside it would stay once the text changes. Text that
// lies inside is drawn unclipped.
void draw_entry_text(const TextEntry& entry, const Style& style, const std::vector<int>& widths,
                     long long shift, int origin) {
  const Widget& base = entry.base;
  Display* display = base.display;
  const int baseline = base.y0 + ((base.y1 - base.y0) + style.font->ascent - style.font->descent) / 2;
  if (base.text.empty()) {
    if (!entry.placeholder.empty())
      paint_text(display, base.drawable, base.gc, style.font, colour_pixel(base, entry.placeholder_rgb), origin,
                 baseline, entry.placeholder);
    return;
  }
  set_text_gc(display, base.gc, style.font,
              base.enabled ? style.text_pixel : colour_pixel(base, entry.disabled_text_rgb));
  const bool masked = entry.password == 1 && entry.reveal == 0;
  const int length = text_length(entry);
  auto left_of = [&](int i) { return shift + widths[static_cast<std::size_t>(clamp_to_text(entry, i))]; };
  auto shown = [&](int i) { return base.x0 + 3 < left_of(i + 1) && left_of(i) < base.x1 - 3; };
  bool clipped = false;
  for (int i = 0; i < length && !clipped; ++i) clipped = shown(i) && leaves_box(base, style.font, left_of(i));
  if (clipped) paint_clip(display, base.gc, base.x0, base.y0, base.x1 - base.x0, base.y1 - base.y0);
  for (int i = 0; i < length; ++i) {
    if (!shown(i)) continue;
    const char glyph = masked ? '*' : base.text[static_cast<std::size_t>(i)];
    paint_string(display, base.drawable, base.gc, style.font, static_cast<int>(left_of(i)), baseline, &glyph, 1);
  }
  if (clipped) paint_unclip(display, base.gc);
}

}  // namespace

void TextEntry::draw() const {
  if (!base.visible) return;
  Display* display = base.display;
  Style style = widget_style(base);
  draw_entry_box(*this, style);

  const std::vector<int>& widths = prefix_table(*this, style);
  auto at = [&](int i) { return widths[static_cast<std::size_t>(clamp_to_text(*this, i))]; };
  int o = origin_for(*this, widths.back());
  long long shift = static_cast<long long>(o) - scroll_x;

  // selection
  int height = (base.y1 - base.y0) - 8;
  if (caret != anchor && (base.focused == 1 || !hide_selection_unfocused) && height > 0) {
    int lo = clamp_to_text(*this, std::min(caret, anchor));
    int hi = clamp_to_text(*this, std::max(caret, anchor));
    // within the entry's rectangle: of scrolled text the selection may reach past it, where no
    // frame clears it
    const long long from = std::max<long long>(shift + at(lo), base.x0);
    const long long to = std::min<long long>(shift + at(hi), base.x1);
    XSetForeground(display, base.gc, colour_pixel(base, selection_rgb));
    if (from < to)
      paint_fill(display, base.drawable, base.gc, static_cast<int>(from), base.y0 + 4, static_cast<int>(to - from),
                 height);
  }

  if (style.font) draw_entry_text(*this, style, widths, shift, o);

  // caret
  if (base.focused == 1 && base.enabled == 1) {
    int x = static_cast<int>(shift + at(caret));
    XSetForeground(display, base.gc, colour_pixel(base, caret_rgb));
    paint_line(display, base.drawable, base.gc, x, base.y0 + 5, x, base.y1 - 5);
  }
  XFlush(display);
}

// Label: lays its text out again at every draw (mnemonics, then optional wrapping) and draws
// the lines with the selection highlight underneath.
#include "widgets/label.h"

#include <X11/Xlib.h>
#include <algorithm>

#include "draw/font.h"
#include "draw/text.h"
#include "draw/paint.h"
#include "shell/theme.h"

namespace {

// Reused by draw so that a warm redraw lays text out without allocating (main thread only).
struct LabelScratch {
  std::vector<std::string> lines;
  std::string processed;
  std::string candidate;
};
static LabelScratch scratch;

// The inset of one line `width` pixels wide, `inset` being the caption inset of the label's
// style. A line that the full inset leaves no room for gets what the box leaves beside it, split
// evenly, but never less than the plain 2: a short box such as a caption in front of an entry
// then shows its whole text instead of running its last characters to the box's edge, under
// what stands next to it.
int line_inset(const Label& label, int inset, int width) {
  return std::max(2, std::min(inset, (label.base.x1 - label.base.x0 - width) / 2));
}

// Stores line `index` into `lines`, reusing the string already there.
void put_line(std::vector<std::string>& lines, std::size_t index, const std::string& line) {
  if (index < lines.size()) lines[index].assign(line);
  else lines.push_back(line);
}

// Lays out the processed text into lines[0..n) and returns n.
std::size_t layout(const Label& label, const Style& style, const std::string& processed, std::string& candidate,
                   std::vector<std::string>& lines) {
  if (!label.wrap) {
    put_line(lines, 0, processed);
    return 1;
  }
  int room = (label.base.x1 - label.base.x0) - 2 * caption_inset(style);
  std::size_t count = 0;
  std::string& line = candidate;  // the current line; emitted lines go to `lines`
  line.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t space = processed.find(' ', start);
    std::size_t end = space == std::string::npos ? processed.size() : space;
    if (line.empty()) {
      line.assign(processed, start, end - start);
    } else {
      std::size_t kept = line.size();
      line.push_back(' ');
      line.append(processed, start, end - start);
      if (text_width(style.font, line) > room) {
        line.resize(kept);
        put_line(lines, count++, line);
        line.assign(processed, start, end - start);
      }
    }
    if (space == std::string::npos) break;
    start = space + 1;
  }
  put_line(lines, count++, line);
  return count;
}

// The text with "&" marks processed: "&&" gives "&", any other "&" is dropped.
void strip_mnemonics(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    // a lone "&" marks the next character; only "&&" leaves one behind
    if (i + 1 < text.size() && text[i + 1] == '&') {
      out.push_back('&');
      ++i;
    }
  }
}

// The text to lay out, into `out`.
void processed_text(const Label& label, std::string& out) {
  if (label.mnemonics) strip_mnemonics(label.base.text, out);
  else out.assign(label.base.text);
}

}  // namespace

Label::Label(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y, int width,
             int height)
    : base(make_widget(display, screen, drawable, gc, styles, x, y, width, height, "GtkLabel", "Label")) {
  if (const Theme* theme = current_theme()) disabled_rgb = theme->muted;
}

void Label::set_text(const std::string& s) {
  base.text = s;
  selection_start = -1;
  selection_end = -1;
}

std::vector<std::string> Label::layout_lines(const Style& style) const {
  std::string processed;
  processed_text(*this, processed);
  std::string candidate;
  std::vector<std::string> lines;
  lines.resize(layout(*this, style, processed, candidate, lines));
  return lines;
}

void Label::draw() const {
  if (!base.visible) return;
  Style style = widget_style(base);
  if (!base.enabled) use_text_colour(base, style, disabled_rgb);

  // lay out into the reused buffers
  processed_text(*this, scratch.processed);
  std::size_t n = layout(*this, style, scratch.processed, scratch.candidate, scratch.lines);

  int lh = style.font ? font_height(style) + 2 : 14;
  const int inset = caption_inset(style);
  int top = base.y0 + static_cast<int>((base.y1 - base.y0 - static_cast<int>(n) * lh) * align_y);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& line = scratch.lines[i];
    int line_top = top + static_cast<int>(i) * lh;
    if (line_top + lh > base.y1) break;
    int w = measure(style, line);
    int p = line_inset(*this, inset, w);
    int x = std::max(base.x0 + p,
                     base.x0 + p + static_cast<int>((base.x1 - base.x0 - 2 * p - w) * align_x));

    // the highlight indexes the stored text, before the mnemonic pass
    int length = static_cast<int>(base.text.size());
    if (selectable && n == 1 && selection_start >= 0 && selection_start < selection_end &&
        selection_start < length) {
      int end = std::min(selection_end, length);
      int prefix = text_width(style.font, base.text.data(), selection_start);
      int selected = text_width(style.font, base.text.data() + selection_start, end - selection_start);
      XSetForeground(base.display, base.gc, colour_pixel(base, selection_rgb));
      paint_fill(base.display, base.drawable, base.gc, x + prefix, line_top + 1, selected, lh - 2);
    }

    if (style.font) draw_widget_text(base, style, style.text_pixel, x, line_top + style.font->ascent, line);
  }
  XFlush(base.display);
}

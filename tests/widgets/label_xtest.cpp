// Label drawing on Xvfb: where the text lands, the disabled colour and the selection highlight.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/label.h"

#include "draw/font.h"
#include "draw/text.h"
#include "widget_support.h"

namespace {

constexpr unsigned long text_colour = pack_rgb(20, 20, 20);  // "default" without a theme

using LabelDrawing = WidgetWindow;

// Bounding box of the pixels of one colour inside a rectangle; empty (x0 > x1) when none.
struct Box { int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; };
Box find_colour(WidgetWindow& w, int x, int y, int width, int height, unsigned long colour) {
  std::vector<unsigned long> p = read_pixels(w.display, w.window, x, y, width, height);
  Box box;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (p[static_cast<std::size_t>(row * width + col)] == colour) {
        box.x0 = std::min(box.x0, x + col);
        box.x1 = std::max(box.x1, x + col);
        box.y0 = std::min(box.y0, y + row);
        box.y1 = std::max(box.y1, y + row);
      }
  return box;
}

TEST_F(LabelDrawing, TextLandsInsideItsLine) {
  Style style = style_lookup(table, "");
  ASSERT_NE(style.font, nullptr);
  int lh = font_height(style) + 2;
  int width = text_width(style.font, "HHHH");
  struct Case { double align_x; int want_left; int want_right; };
  // box (20, 20)-(220, 46), inset 2
  const Case cases[] = {{0.0, 22, 22 + width}, {1.0, 218 - width, 218}, {0.5, 22 + (196 - width) / 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "align_x " << c.align_x);
    clear();
    Label label(display, screen, window, gc, &table, 20, 20, 200, 26);
    label.set_text("HHHH");
    label.align_x = c.align_x;
    label.draw();
    Box box = find_colour(*this, 0, 0, 400, 100, text_colour);
    ASSERT_LE(box.x0, box.x1) << "no text drawn";
    int top = 20 + (26 - lh) / 2;
    EXPECT_GE(box.x0, c.want_left);
    EXPECT_LE(box.x0, c.want_left + 2);  // a glyph may start a pixel into its cell
    if (c.want_right) {
      EXPECT_LT(box.x1, c.want_right);
    }
    EXPECT_GE(box.y0, top);
    EXPECT_LE(box.y1, top + style.font->ascent + style.font->descent);
  }
}

// In the rounded look a caption keeps its full inset where the box has room for it, and
// otherwise gets what the box leaves, split evenly (at least the plain 2): the whole text stays
// inside a short box.
TEST_F(LabelDrawing, RoundedInsetShrinksToWhatTheBoxLeaves) {
  RoundedMode rounded;
  Style style = style_lookup(table, "");
  ASSERT_NE(style.font, nullptr);
  const int width = text_width(style.font, "Hosts:");
  const int inset = text_inset(font_height(style));
  ASSERT_EQ(inset, 14);
  struct Case { int box_width; int want_inset; };
  const Case cases[] = {{200, 14}, {width + 28, 14}, {width + 27, 13}, {width + 10, 5}, {width, 2}, {width - 20, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "box " << c.box_width);
    clear();
    Label label(display, screen, window, gc, &table, 20, 20, c.box_width, 26);
    label.set_text("Hosts:");
    label.draw();
    Box box = find_colour(*this, 0, 0, 400, 100, text_colour);
    ASSERT_LE(box.x0, box.x1) << "no text drawn";
    EXPECT_GE(box.x0, 20 + c.want_inset);
    EXPECT_LE(box.x0, 20 + c.want_inset + 2);  // a glyph may start a pixel into its cell
    EXPECT_LT(box.x1, 20 + c.want_inset + width);
  }
}

TEST_F(LabelDrawing, MnemonicMarksAreNotDrawn) {
  Label marked(display, screen, window, gc, &table, 20, 20, 200, 26);
  marked.set_text("&&");
  marked.draw();
  Box with_marks = find_colour(*this, 0, 0, 400, 100, text_colour);
  clear();
  Label plain(display, screen, window, gc, &table, 20, 20, 200, 26);
  plain.mnemonics = 0;
  plain.set_text("&");
  plain.draw();
  Box one = find_colour(*this, 0, 0, 400, 100, text_colour);
  EXPECT_EQ(with_marks.x0, one.x0);
  EXPECT_EQ(with_marks.x1, one.x1);
}

TEST_F(LabelDrawing, DisabledLabelUsesItsDisabledColour) {
  Label label(display, screen, window, gc, &table, 20, 20, 200, 26);
  label.set_text("Disabled");
  label.disabled_rgb = Rgb{200, 40, 40};
  label.base.enabled = 0;
  label.draw();
  EXPECT_GT(count(20, 20, 220, 46, pack_rgb(200, 40, 40)), 0);
  EXPECT_EQ(count(20, 20, 220, 46, text_colour), 0);
}

TEST_F(LabelDrawing, SelectionHighlightUnderTheStoredText) {
  Style style = style_lookup(table, "");
  int lh = font_height(style) + 2;
  int cell = text_width(style.font, "a");
  Label label(display, screen, window, gc, &table, 20, 20, 200, 26);
  label.set_text("&abc");  // indexes count the stored "&": bytes 1..3 are "ab"
  label.selectable = 1;
  label.selection_start = 1;
  label.selection_end = 3;
  label.draw();
  int top = 20 + (26 - lh) / 2;
  Box box = find_colour(*this, 0, 0, 400, 100, pack_rgb(160, 190, 230));
  EXPECT_EQ(box.x0, 22 + cell);
  EXPECT_EQ(box.x1, 22 + 3 * cell - 1);
  EXPECT_EQ(box.y0, top + 1);
  EXPECT_EQ(box.y1, top + lh - 2);

  clear();
  label.selection_start = 4;  // at the end: no highlight
  label.selection_end = 9;
  label.draw();
  EXPECT_EQ(count(0, 0, 400, 100, pack_rgb(160, 190, 230)), 0);
}

TEST_F(LabelDrawing, LinesThatCrossTheBottomAreNotDrawn) {
  Style style = style_lookup(table, "");
  int lh = font_height(style) + 2;
  Label label(display, screen, window, gc, &table, 20, 20, 40, lh * 2 + lh / 2);
  label.wrap = 1;
  label.set_text("HHHH HHHH HHHH");  // one word per line in a 36-pixel room
  label.draw();
  Box box = find_colour(*this, 0, 0, 400, 200, text_colour);
  ASSERT_LE(box.y0, box.y1);
  EXPECT_LT(box.y1, 20 + lh * 2 + lh / 2);
  EXPECT_LT(box.y0, 20);  // three lines centred in a box that holds two and a half
}

}  // namespace

// Text entry drawing on Xvfb: focus outline, caret, selection, placeholder and password glyphs.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/entry.h"

#include "widget_support.h"

namespace {

constexpr unsigned long line = pack_rgb(60, 60, 60);  // "default" without a theme

using EntryDrawing = WidgetWindow;

// A 200x34 entry at (20, 20) with colours that stand apart from the style's.
TextEntry make_entry(WidgetWindow& w, const std::string& text) {
  TextEntry entry(w.display, w.screen, w.window, w.gc, &w.table, 20, 20, 200, 34);
  entry.set_text(text);
  entry.focus_rgb = Rgb{200, 30, 30};
  entry.caret_rgb = Rgb{30, 160, 30};
  entry.selection_rgb = Rgb{240, 200, 60};
  entry.base_rgb = Rgb{250, 250, 240};
  return entry;
}

TEST_F(EntryDrawing, FocusedOutlineIsTwoPixelsInFocusColour) {
  TextEntry entry = make_entry(*this, "");
  entry.draw();
  EXPECT_EQ(count(120, 16, 121, 25, line), 1);
  EXPECT_EQ(pixel(120, 30), pack_rgb(250, 250, 240));

  entry.base.focused = 1;
  entry.draw();
  EXPECT_EQ(count(120, 16, 121, 25, pack_rgb(200, 30, 30)), 2);  // top edge
  EXPECT_EQ(count(120, 50, 121, 58, pack_rgb(200, 30, 30)), 2);  // bottom edge
  EXPECT_EQ(count(14, 37, 26, 38, pack_rgb(200, 30, 30)), 2);    // left edge
}

TEST_F(EntryDrawing, CaretAtItsPosition) {
  TextEntry entry = make_entry(*this, "abc");
  entry.base.focused = 1;
  entry.caret = entry.anchor = 1;
  entry.draw();
  int x = entry.text_origin_x() + entry.prefix_width(1);
  EXPECT_EQ(pixel(x, 26), pack_rgb(30, 160, 30));
  EXPECT_EQ(pixel(x, 47), pack_rgb(30, 160, 30));
  EXPECT_NE(pixel(x, 24), pack_rgb(30, 160, 30));  // the line runs from y0 + 5 to y1 - 5
  EXPECT_NE(pixel(x, 50), pack_rgb(30, 160, 30));
  EXPECT_NE(pixel(x + 1, 30), pack_rgb(30, 160, 30));

  clear();
  entry.base.enabled = 0;  // no caret while disabled
  entry.draw();
  EXPECT_EQ(count(20, 20, 220, 54, pack_rgb(30, 160, 30)), 0);
}

TEST_F(EntryDrawing, SelectionBetweenCaretAndAnchor) {
  TextEntry entry = make_entry(*this, "abcd");
  entry.caret = 3;
  entry.anchor = 1;
  entry.draw();  // unfocused, but shown unless hidden
  int left = entry.text_origin_x() + entry.prefix_width(1);
  int right = entry.text_origin_x() + entry.prefix_width(3);
  EXPECT_EQ(pixel(left, 24), pack_rgb(240, 200, 60));
  EXPECT_EQ(pixel(right - 1, 49), pack_rgb(240, 200, 60));
  EXPECT_NE(pixel(left - 1, 24), pack_rgb(240, 200, 60));
  EXPECT_NE(pixel(right, 24), pack_rgb(240, 200, 60));
  EXPECT_NE(pixel(left, 23), pack_rgb(240, 200, 60));

  clear();
  entry.hide_selection_unfocused = 1;
  entry.draw();
  EXPECT_EQ(count(20, 20, 220, 54, pack_rgb(240, 200, 60)), 0);
}

TEST_F(EntryDrawing, PasswordDrawsStarsAtTheCharacterPositions) {
  auto text_pixels = [&](const std::string& text, unsigned char password) {
    clear();
    TextEntry entry = make_entry(*this, text);
    entry.password = password;
    entry.draw();
    return read_pixels(display, window, 24, 24, 192, 26);
  };
  std::vector<unsigned long> masked = text_pixels("Hi!", 1);
  EXPECT_EQ(masked, text_pixels("***", 0));
  EXPECT_NE(masked, text_pixels("Hi!", 0));
  EXPECT_NE(masked, text_pixels("**", 0));
}

TEST_F(EntryDrawing, PlaceholderOnlyWhileEmpty) {
  TextEntry entry = make_entry(*this, "");
  entry.placeholder_rgb = Rgb{90, 90, 200};
  entry.base.focused = 1;
  entry.draw();
  EXPECT_GT(count(20, 20, 220, 54, pack_rgb(90, 90, 200)), 0);
  clear();
  entry.set_text("x");
  entry.draw();
  EXPECT_EQ(count(20, 20, 220, 54, pack_rgb(90, 90, 200)), 0);
}

TEST_F(EntryDrawing, ScrolledOutCharactersAreNotDrawn) {
  TextEntry entry = make_entry(*this, std::string(60, 'W'));  // wider than the field
  entry.base.focused = 1;
  entry.caret = entry.anchor = 60;
  entry.scroll_to_caret();
  ASSERT_GT(entry.scroll_x, 0);
  entry.draw();
  // a partly visible character is drawn whole, so allow one cell beyond x0 + 3 and x1 - 3
  int cell = entry.prefix_width(1);
  EXPECT_EQ(count(0, 20, 23 - cell, 54, pack_rgb(20, 20, 20)), 0);
  EXPECT_EQ(count(217 + cell, 20, 400, 54, pack_rgb(20, 20, 20)), 0);
  EXPECT_GT(count(20, 20, 220, 54, pack_rgb(20, 20, 20)), 0);
}

}  // namespace

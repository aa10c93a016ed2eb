// Text entry drawing on Xvfb: focus outline, caret, selection, placeholder and password glyphs,
// and the positions in a long text typed key by key, in a fixed and a proportional font.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/entry.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "draw/font.h"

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

// The frame clears only the entry's rectangle, edges included: a ring drawn beyond it would stay
// there after the focus left. Outside the rectangle focused and unfocused draw the same pixels.
TEST_F(EntryDrawing, FocusRingStaysInsideTheRectangle) {
  auto outside = [&] {
    std::vector<unsigned long> all = read_pixels(display, window, 0, 0, 400, 200);
    for (int y = 20; y <= 54; ++y)
      for (int x = 20; x <= 220; ++x) all[y * 400 + x] = 0;
    return all;
  };
  for (bool rounded : {false, true}) {
    SCOPED_TRACE(rounded ? "rounded look" : "plain look");
    std::optional<RoundedMode> look;
    if (rounded) look.emplace();
    TextEntry entry = make_entry(*this, "abc");
    clear();
    entry.draw();
    const std::vector<unsigned long> unfocused = outside();
    clear();
    entry.base.focused = 1;
    entry.draw();
    EXPECT_EQ(outside(), unfocused);
    EXPECT_EQ(pixel(120, 20), pack_rgb(200, 30, 30));  // the ring is there, on the edge
  }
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

// Typing into the middle and at the end of a text far wider than the field: the scroll after
// every key, the caret for a click anywhere, the selection and the caret drawn, all where
// measuring each prefix from the start puts them; and the width cache is left alone.
TEST_F(EntryDrawing, LongTypedTextStandsWhereFullMeasuringPutsIt) {
  // loaded outside the font cache, which would keep it past this test's display
  XFontStruct* proportional = XLoadQueryFont(display, "-mutt-clearlyu-medium-r-normal--17-120-100-100-p-123-iso10646-1");
  if (proportional) {
    ASSERT_NE(XTextWidth(proportional, "W", 1), XTextWidth(proportional, "i", 1));
  }
  for (XFontStruct* font : {table.styles[0].font, proportional}) {
    if (!font) continue;  // a server without that font
    SCOPED_TRACE(font == proportional ? "proportional" : "fixed");
    table.styles[0].font = font;
    clear();
    TextEntry entry = make_entry(*this, "");
    entry.base.focused = 1;
    const int room = 200 - 2 * entry_padding();
    // the server's own measure of a whole prefix
    auto full = [&](int n) { return XTextWidth(font, entry.base.text.data(), n); };
    clear_text_width_cache();
    auto type = [&](char c) {
      const long long before = entry.scroll_x;
      const char chars[2] = {c, '\0'};
      ASSERT_TRUE(entry.handle_key(static_cast<unsigned long>(c), chars));
      const long long cx = full(entry.caret);
      const long long want = cx - before > room ? cx - room : std::min(before, cx);
      ASSERT_EQ(entry.scroll_x, std::max(want, 0LL)) << entry.caret;
    };
    const std::string words = "Wide iii mmm 127.0.0.1 ,;|WM@ ";
    for (int i = 0; i < 300; ++i) type(words[i % words.size()]);
    entry.handle_key(XK_Home, nullptr);
    for (int i = 0; i < 40; ++i) type(words[(i * 7) % words.size()]);
    entry.handle_key(XK_End, nullptr);
    for (int i = 0; i < 40; ++i) type(words[(i * 3) % words.size()]);

    const std::string& text = entry.base.text;
    const int length = static_cast<int>(text.size());
    for (int n = 0; n <= length; ++n) ASSERT_EQ(entry.prefix_width(n), full(n)) << n;
    for (int x = 0; x < 260; x += 3) {
      const long long target = x - entry.text_origin_x() + entry.scroll_x;
      int best = 0;
      for (int i = 1; i <= length; ++i)
        if (std::llabs(full(i) - target) < std::llabs(full(best) - target))
          best = i;
      ASSERT_EQ(entry.caret_index_at(x), best) << x;
    }

    // a selection from the caret back into the field, and the caret at the right edge
    entry.anchor = entry.caret - 12;
    entry.draw();
    const int shift = entry.text_origin_x() - entry.scroll_x;
    const int caret_x = shift + full(entry.caret);
    const int anchor_x = shift + full(entry.anchor);
    EXPECT_EQ(pixel(caret_x, 30), pack_rgb(30, 160, 30));
    EXPECT_EQ(pixel(anchor_x, 24), pack_rgb(240, 200, 60));
    EXPECT_NE(pixel(anchor_x - 1, 24), pack_rgb(240, 200, 60));
    EXPECT_EQ(text_width_cache_size(), 0u);
  }
  if (proportional) XFreeFont(display, proportional);
}

}  // namespace

// Text entry logic without a display: a table without styles measures 8 pixels per byte and
// the padding is 8, so in an entry at x0 = 10 byte i starts at window x 18 + 8i.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/entry.h"

#include <string>

#include "widget_support.h"

namespace {

// X keysyms as plain numbers. Keys that type a printable character need no constant: their keysym
// equals the character code, so the tests pass 'x' or 'a' directly.
constexpr unsigned long key_return = 65293, key_kp_enter = 65421, key_left = 65361, key_up = 65362,
                        key_right = 65363, key_home = 65360, key_end = 65367, key_backspace = 65288,
                        key_delete = 65535, key_tab = 65289;

// A focused 200x34 entry at (10, 20) holding `text`, counting its callbacks.
struct EntryFixture {
  // Declared before the entry, which is given its address: members are built in this order and
  // destroyed in reverse, so the table outlives its user.
  StyleTable table;
  TextEntry entry;
  int changes = 0;
  int activations = 0;
  explicit EntryFixture(const std::string& text = "abcd", int width = 200)
      : entry(nullptr, 0, 0, nullptr, &table, 10, 20, width, 34) {
    // set_text leaves caret and anchor at the end of the text, so a test that does not place them
    // starts with both at 4 for "abcd" and nothing selected.
    entry.set_text(text);
    entry.base.focused = 1;
    // Both callbacks hold the address of this fixture. A copied or moved fixture would go on
    // counting in the original, so build each one in place.
    entry.on_change = [this] { ++changes; };
    entry.on_activate = [this] { ++activations; };
  }
};

TEST(TextEntry, ConstructorDefaults) {
  StyleTable table;
  TextEntry e(nullptr, 0, 0, nullptr, &table, 1, 2, 300, 34);
  EXPECT_EQ(e.base.class_name, "GtkEntry");
  EXPECT_EQ(e.base.text, "Sample text");
  EXPECT_EQ(e.placeholder, "Type here...");
  // The caret starts behind the default text, which is 11 bytes long; the anchor stands with it,
  // so nothing is selected.
  EXPECT_EQ(e.caret, 11);
  EXPECT_EQ(e.anchor, 11);
  EXPECT_EQ(e.scroll_x, 0);
  EXPECT_EQ(e.editable, 1);
  EXPECT_EQ(e.base_rgb, (Rgb{255, 255, 255}));
  EXPECT_EQ(e.disabled_base_rgb, (Rgb{235, 235, 235}));
  EXPECT_EQ(e.focus_rgb, (Rgb{60, 120, 200}));
  EXPECT_EQ(e.selection_rgb, (Rgb{180, 205, 245}));
  EXPECT_EQ(e.placeholder_rgb, (Rgb{150, 150, 150}));
  EXPECT_EQ(e.disabled_text_rgb, (Rgb{140, 140, 140}));
  EXPECT_EQ(e.caret_rgb, (Rgb{20, 20, 20}));

  // Must come before the second entry is built: the constructor takes the colours over from the
  // theme in force at that moment. Placeholder and disabled text both get the muted colour.
  RoundedMode themed;
  const Theme& t = *current_theme();
  TextEntry te(nullptr, 0, 0, nullptr, &table, 1, 2, 300, 34);
  EXPECT_EQ(te.base_rgb, t.background);
  EXPECT_EQ(te.disabled_base_rgb, t.surface);
  EXPECT_EQ(te.focus_rgb, t.accent);
  EXPECT_EQ(te.selection_rgb, t.selection);
  EXPECT_EQ(te.placeholder_rgb, t.muted);
  EXPECT_EQ(te.disabled_text_rgb, t.muted);
  EXPECT_EQ(te.caret_rgb, t.foreground);
}

TEST(TextEntry, PaddingAndAlignment) {
  struct Case { const char* text; int align; int want_origin; };
  // 200 wide, padding 8: room 184; "abcd" is 32 wide, so 152 pixels to spare
  const Case cases[] = {{"abcd", 0, 18}, {"abcd", 1, 18 + 76}, {"abcd", 2, 18 + 152}, {"", 2, 18},
                        {"abcde", 1, 18 + 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " align " << c.align);
    EntryFixture f(c.text);
    f.entry.align = c.align;
    EXPECT_EQ(f.entry.text_origin_x(), c.want_origin);
  }
  // The rounded look lasts to the end of the test and widens the padding from 8 to 14, so a
  // left-aligned text starts at 10 + 14 = 24.
  RoundedMode rounded;
  EXPECT_EQ(entry_padding(), 14);
  EntryFixture f("abcd");
  EXPECT_EQ(f.entry.text_origin_x(), 24);
}

TEST(TextEntry, ClickGoesToTheNearerBoundary) {
  struct Case { int x; int want; };
  // Boundary i lies at 18 + 8i, and a tie goes to the lower index. Positions beyond the text but
  // still inside the entry take the nearest end: x 200 gives 4, and x 10, the entry's left edge,
  // gives 0.
  const Case cases[] = {
      {18, 0}, {21, 0}, {22, 0},  // 22 is halfway between 0 and 1: the left one
      {23, 1}, {30, 1},           // 30 is halfway between 1 and 2
      {31, 2}, {50, 4}, {200, 4}, {10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x);
    EntryFixture f;
    // Cleared so that the check below proves that the press itself takes the focus.
    f.entry.base.focused = 0;
    EXPECT_TRUE(f.entry.handle_press(c.x, 30, 1));
    EXPECT_EQ(f.entry.caret, c.want);
    EXPECT_EQ(f.entry.anchor, c.want);
    EXPECT_EQ(f.entry.base.focused, 1);
    EXPECT_EQ(f.entry.drag_selecting, 1);
  }
}

TEST(TextEntry, PressesThatAreNotTaken) {
  struct Case { const char* name; int x, y, button; unsigned char visible, enabled; };
  // The entry spans x 10 to 210 and y 20 to 54, so x 5 is left of it and y 55 just below. The
  // other rows press inside it and are refused for the button or the entry's state.
  const Case cases[] = {
      {"outside", 5, 30, 1, 1, 1}, {"below", 50, 55, 1, 1, 1}, {"button 3", 50, 30, 3, 1, 1},
      {"invisible", 50, 30, 1, 0, 1}, {"disabled", 50, 30, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFixture f;
    f.entry.base.focused = 0;
    f.entry.base.visible = c.visible;
    f.entry.base.enabled = c.enabled;
    EXPECT_FALSE(f.entry.handle_press(c.x, c.y, c.button));
    EXPECT_EQ(f.entry.base.focused, 0);
    EXPECT_EQ(f.entry.drag_selecting, 0);
    // Still where set_text put it: a refused press moves nothing.
    EXPECT_EQ(f.entry.caret, 4);
  }
}

TEST(TextEntry, DragSelects) {
  EntryFixture f;
  ASSERT_TRUE(f.entry.handle_press(26, 30, 1));  // boundary 1
  EXPECT_TRUE(f.entry.handle_motion(42, 90));    // boundary 3; y does not matter
  EXPECT_EQ(f.entry.anchor, 1);
  EXPECT_EQ(f.entry.caret, 3);
  EXPECT_TRUE(f.entry.handle_motion(500, 30));  // past the field: the end
  EXPECT_EQ(f.entry.caret, 4);
  // Only button 1 ends the drag; letting go of another button leaves the selection in progress.
  EXPECT_FALSE(f.entry.handle_release(500, 30, 3));
  EXPECT_TRUE(f.entry.handle_release(500, 30, 1));
  EXPECT_EQ(f.entry.drag_selecting, 0);
  EXPECT_EQ(f.entry.anchor, 1);
  EXPECT_EQ(f.entry.caret, 4);
  // With the drag over, motion and release are refused. Had they been taken, x 18 would have
  // pulled the caret to 0.
  EXPECT_FALSE(f.entry.handle_motion(18, 30));
  EXPECT_FALSE(f.entry.handle_release(18, 30, 1));
  EXPECT_EQ(f.entry.caret, 4);
}

TEST(TextEntry, SelectAllOnClick) {
  EntryFixture f;
  f.entry.select_all_on_click = 1;
  // Without the option x 26 would place caret and anchor at boundary 1; with it the anchor goes to
  // the start and the caret to the end.
  ASSERT_TRUE(f.entry.handle_press(26, 30, 1));
  EXPECT_EQ(f.entry.anchor, 0);
  EXPECT_EQ(f.entry.caret, 4);
}

TEST(TextEntry, Keys) {
  struct Case {
    const char* name;
    const char* text;
    int caret, anchor;
    unsigned long keysym;
    const char* chars;
    bool consumed;
    const char* want_text;
    int want_caret, want_anchor;
    int changes;
  };
  // A selection changes what the keys do: Left and Right collapse it to the end on their side,
  // whichever of caret and anchor comes first, and BackSpace and Delete remove just the selected
  // bytes. Those two arrive with characters of their own, "\b" and "\177", which must not be
  // typed. At the ends of the text the keys are still consumed but report no change. Of "x\001yz"
  // the control byte is dropped and the rest inserted as one change.
  const Case cases[] = {
      {"type at the caret", "abcd", 2, 2, 'x', "x", true, "abxcd", 3, 3, 1},
      {"several characters", "ab", 1, 1, 'x', "x\001yz", true, "axyzb", 4, 4, 1},
      {"typing replaces the selection", "abcd", 3, 1, 'x', "x", true, "axd", 2, 2, 1},
      {"Left collapses to the left end", "abcd", 3, 1, key_left, nullptr, true, "abcd", 1, 1, 0},
      {"Left collapses, caret first", "abcd", 1, 3, key_left, nullptr, true, "abcd", 1, 1, 0},
      {"Right collapses to the right end", "abcd", 1, 3, key_right, nullptr, true, "abcd", 3, 3, 0},
      {"Left", "abcd", 2, 2, key_left, nullptr, true, "abcd", 1, 1, 0},
      {"Left at 0", "abcd", 0, 0, key_left, nullptr, true, "abcd", 0, 0, 0},
      {"Right at the end", "abcd", 4, 4, key_right, nullptr, true, "abcd", 4, 4, 0},
      {"Home", "abcd", 3, 1, key_home, nullptr, true, "abcd", 0, 0, 0},
      {"End", "abcd", 1, 1, key_end, nullptr, true, "abcd", 4, 4, 0},
      {"BackSpace", "abcd", 2, 2, key_backspace, "\b", true, "acd", 1, 1, 1},
      {"BackSpace at 0", "abcd", 0, 0, key_backspace, "\b", true, "abcd", 0, 0, 0},
      {"BackSpace with a selection", "abcd", 1, 3, key_backspace, "\b", true, "ad", 1, 1, 1},
      {"Delete", "abcd", 1, 1, key_delete, "\177", true, "acd", 1, 1, 1},
      {"Delete at the end", "abcd", 4, 4, key_delete, "\177", true, "abcd", 4, 4, 0},
      {"Delete with a selection", "abcd", 4, 2, key_delete, "\177", true, "ab", 2, 2, 1},
      {"Tab", "abcd", 2, 2, key_tab, "\t", false, "abcd", 2, 2, 0},
      {"Up, no characters", "abcd", 2, 2, key_up, nullptr, false, "abcd", 2, 2, 0},
      {"empty characters", "abcd", 2, 2, 'x', "", false, "abcd", 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFixture f(c.text);
    // Set after the fixture has called set_text, which would otherwise move both to the end.
    f.entry.caret = c.caret;
    f.entry.anchor = c.anchor;
    EXPECT_EQ(f.entry.handle_key(c.keysym, c.chars), c.consumed);
    EXPECT_EQ(f.entry.base.text, c.want_text);
    EXPECT_EQ(f.entry.caret, c.want_caret);
    EXPECT_EQ(f.entry.anchor, c.want_anchor);
    EXPECT_EQ(f.changes, c.changes);
    EXPECT_EQ(f.activations, 0);
  }
}

TEST(TextEntry, TypingFilters) {
  struct Case {
    const char* name;
    int max_length, case_mode;
    unsigned char digits_only;
    const char* text;
    const char* chars;
    const char* want_text;
  };
  // A max_length of 0 means no limit. Otherwise characters go in until the text is full: "a" with
  // "bcd" under a limit of 3 becomes "abc" and the "d" is lost. Filters work per character, so
  // "x2y3" still adds its two digits.
  const Case cases[] = {
      {"max_length 3 full", 3, 0, 0, "abc", "a", "abc"},
      {"max_length stops midway", 3, 0, 0, "a", "bcd", "abc"},
      {"upper case", 0, 1, 0, "", "q", "Q"},
      {"lower case", 0, 2, 0, "", "Q1", "q1"},
      {"other case modes keep letters", 0, 3, 0, "", "qQ", "qQ"},
      {"digits only drops a letter", 0, 0, 1, "1", "x", "1"},
      {"digits only keeps digits", 0, 0, 1, "1", "x2y3", "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFixture f(c.text);
    f.entry.max_length = c.max_length;
    f.entry.case_mode = c.case_mode;
    f.entry.digits_only = c.digits_only;
    // The cast keeps a negative char from being widened into a huge keysym.
    EXPECT_TRUE(f.entry.handle_key(static_cast<unsigned char>(c.chars[0]), c.chars));
    EXPECT_EQ(f.entry.base.text, c.want_text);
    EXPECT_EQ(f.entry.caret, static_cast<int>(f.entry.base.text.size()));
    EXPECT_EQ(f.changes, 1);  // a consumed typing key reports an edit even when filtered out
  }
}

TEST(TextEntry, ActivateAndRefusals) {
  EntryFixture f;
  EXPECT_TRUE(f.entry.handle_key(key_return, "\r"));
  EXPECT_TRUE(f.entry.handle_key(key_kp_enter, "\r"));
  EXPECT_EQ(f.activations, 2);
  EXPECT_EQ(f.entry.base.text, "abcd");

  // Text keys are refused rather than swallowed, so the caller can see that the key was not used.
  f.entry.editable = 0;  // caret keys still work
  EXPECT_FALSE(f.entry.handle_key('x', "x"));
  EXPECT_FALSE(f.entry.handle_key(key_backspace, "\b"));
  EXPECT_TRUE(f.entry.handle_key(key_home, nullptr));
  EXPECT_EQ(f.entry.caret, 0);
  EXPECT_EQ(f.entry.base.text, "abcd");

  f.entry.editable = 1;
  // A disabled entry refuses even Return, and an unfocused one refuses typing; the counts at the
  // end show that neither reached a callback.
  f.entry.base.enabled = 0;
  EXPECT_FALSE(f.entry.handle_key(key_return, "\r"));
  f.entry.base.enabled = 1;
  f.entry.base.focused = 0;
  EXPECT_FALSE(f.entry.handle_key('x', "x"));
  EXPECT_EQ(f.activations, 2);
  EXPECT_EQ(f.changes, 0);
}

TEST(TextEntry, TypingPastTheRightEdgeScrolls) {
  EntryFixture f("", 100);  // room 84
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(f.entry.handle_key('a', "a"));
    // The caret's position in the window: the text's start plus the width before the caret, less
    // what is scrolled away. After 20 characters that is 18 + 160 - 76 = 102, the inner right
    // edge.
    int caret_x = f.entry.text_origin_x() + f.entry.prefix_width(f.entry.caret) - f.entry.scroll_x;
    SCOPED_TRACE(testing::Message() << "after " << i + 1 << " characters");
    EXPECT_LE(caret_x, 10 + 100 - 8);
    // Scrolling starts once the text outgrows the room: 10 characters take 80 of the 84 pixels,
    // and the eleventh makes 88 and scrolls by 4.
    EXPECT_EQ(f.entry.scroll_x, std::max(0, 8 * (i + 1) - 84));
  }
  EXPECT_EQ(f.entry.scroll_x, 76);  // the caret sits at the right edge of the inner area
  EXPECT_TRUE(f.entry.handle_key(key_home, nullptr));
  EXPECT_EQ(f.entry.scroll_x, 0);
  EXPECT_TRUE(f.entry.handle_key(key_end, nullptr));
  EXPECT_EQ(f.entry.scroll_x, 76);
  // The caret moves to index 19, at 152 - 76 = 76 pixels into the room of 84.
  EXPECT_TRUE(f.entry.handle_key(key_left, nullptr));
  EXPECT_EQ(f.entry.scroll_x, 76);  // still visible: no scrolling
}

TEST(TextEntry, SetTextFilters) {
  struct Case { const char* name; int max_length, case_mode; unsigned char digits_only; const char* s, *want; };
  // Unlike typing and pasting, set_text lets control characters through. It does apply the digit,
  // case and length rules.
  const Case cases[] = {
      {"digits only", 0, 0, 1, "12ab", "12"},
      {"cut to max_length", 3, 0, 0, "abcdef", "abc"},
      {"upper, then cut", 2, 1, 0, "xyz", "XY"},
      {"control characters kept", 0, 0, 0, "a\tb", "a\tb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFixture f;
    f.entry.max_length = c.max_length;
    f.entry.case_mode = c.case_mode;
    f.entry.digits_only = c.digits_only;
    // Stale scroll and anchor values, to show that set_text resets both along with the caret.
    f.entry.scroll_x = 50;
    f.entry.anchor = 0;
    f.entry.set_text(c.s);
    EXPECT_EQ(f.entry.base.text, c.want);
    EXPECT_EQ(f.entry.caret, static_cast<int>(f.entry.base.text.size()));
    EXPECT_EQ(f.entry.anchor, f.entry.caret);
    EXPECT_EQ(f.entry.scroll_x, 0);
    // Replacing the text from the program does not call on_change, although the callback is set.
    EXPECT_EQ(f.changes, 0);
  }
}

TEST(TextEntry, WildPositionsStayInsideTheText) {
  struct Case { int caret, anchor, scroll_x; };
  // The fields are public, so an owner can leave any number in them. The entry has to bring them
  // into range before it uses them to index the text.
  const Case cases[] = {{-5, 99, 0}, {99, -5, -40}, {1000, 1000, 100000}, {-1000, -1000, -100000}};
  const unsigned long keys[] = {key_left, key_right, key_backspace, key_delete, 'z'};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caret << "/" << c.anchor << "/" << c.scroll_x);
    for (unsigned long key : keys) {
      SCOPED_TRACE(testing::Message() << "key " << key);
      EntryFixture f;
      f.entry.caret = c.caret;
      f.entry.anchor = c.anchor;
      f.entry.scroll_x = c.scroll_x;
      const char* chars = key == 'z' ? "z" : nullptr;
      // Each of these keys is consumed even when there is nothing left to move over or delete.
      EXPECT_TRUE(f.entry.handle_key(key, chars));
      int length = static_cast<int>(f.entry.base.text.size());
      EXPECT_GE(f.entry.caret, 0);
      EXPECT_LE(f.entry.caret, length);
      EXPECT_GE(f.entry.anchor, 0);
      EXPECT_LE(f.entry.anchor, length);
    }
    EntryFixture f;
    f.entry.caret = c.caret;
    f.entry.anchor = c.anchor;
    // prefix_width limits its argument by itself: a negative count measures 0, and one past the
    // end measures all four bytes, 32 pixels.
    EXPECT_EQ(f.entry.prefix_width(c.caret), c.caret <= 0 ? 0 : 32);
    // Called directly on the wild positions, without a key handler before it, so it must limit
    // them too.
    f.entry.delete_selection();
    EXPECT_LE(f.entry.caret, static_cast<int>(f.entry.base.text.size()));
    EXPECT_GE(f.entry.caret, 0);
  }
}

TEST(TextEntry, PasteFollowsTheTypingRules) {
  struct Case {
    const char* name;
    const char* text;
    int caret, anchor;
    int max_length, case_mode;
    unsigned char digits_only;
    // A std::string rather than a C string, because one case contains a NUL byte and needs its
    // length given.
    std::string pasted;
    const char* want_text;
    int want_caret;
  };
  // The selection is removed before the length limit is applied, so "wxyz!" over a fully selected
  // "abcd" fits four characters. "\r\n" counts as one line break and gives one blank, which
  // digits_only then drops like any other non-digit. In the UTF-8 case the literal is split before
  // "d", since "\xa9d" would be read as a single escape; its 8 bytes include the NUL.
  const Case cases[] = {
      {"at the caret", "abcd", 2, 2, 0, 0, 0, "xy", "abxycd", 4},
      {"replaces the selection", "abcd", 3, 1, 0, 0, 0, "Z", "aZd", 2},
      {"nothing pasted still removes the selection", "abcd", 1, 3, 0, 0, 0, "", "ad", 1},
      {"line breaks and tabs become one blank each", "", 0, 0, 0, 0, 0, "a\nb\r\nc\rd\te\n", "a b c d e ", 10},
      {"other control bytes, NUL and UTF-8 skipped", "", 0, 0, 0, 0, 0, std::string("a\001b\0c\xc3\xa9" "d", 8),
       "abcd", 4},
      {"cut at max_length", "ab", 2, 2, 5, 0, 0, "cdefgh", "abcde", 5},
      {"cut at max_length in the middle", "ab", 1, 1, 4, 0, 0, "xyz", "axyb", 3},
      {"max_length full", "abcd", 4, 4, 4, 0, 0, "x", "abcd", 4},
      {"a selection makes room under max_length", "abcd", 0, 4, 4, 0, 0, "wxyz!", "wxyz", 4},
      {"upper case", "", 0, 0, 0, 1, 0, "host.Example", "HOST.EXAMPLE", 12},
      {"digits only", "1", 1, 1, 0, 0, 1, "2a3 4\n", "1234", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFixture f(c.text);
    f.entry.caret = c.caret;
    f.entry.anchor = c.anchor;
    f.entry.max_length = c.max_length;
    f.entry.case_mode = c.case_mode;
    f.entry.digits_only = c.digits_only;
    EXPECT_TRUE(f.entry.paste(c.pasted));
    EXPECT_EQ(f.entry.base.text, c.want_text);
    EXPECT_EQ(f.entry.caret, c.want_caret);
    EXPECT_EQ(f.entry.anchor, c.want_caret);
    // This holds even where the text stays the same, as when it is already at max_length.
    EXPECT_EQ(f.changes, 1);  // once for the whole paste, as for one typed key
  }
}

TEST(TextEntry, LongPasteScrollsToTheCaret) {
  EntryFixture f("", 100);  // room 84
  ASSERT_TRUE(f.entry.paste(std::string(20, 'a')));
  // 160 pixels of text less the room of 84: the same scroll of 76 that typing the characters
  // singly reaches.
  EXPECT_EQ(f.entry.scroll_x, 8 * 20 - 84);
}

TEST(TextEntry, PasteAndCutNeedAnEditableEnabledEntry) {
  struct Case { const char* name; unsigned char editable, enabled; };
  const Case cases[] = {{"not editable", 0, 1}, {"disabled", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFixture f;
    f.entry.editable = c.editable;
    f.entry.base.enabled = c.enabled;
    // The caret is at 4, so this selects "bcd" and the cut is refused for the entry's state, not
    // for want of a selection.
    f.entry.anchor = 1;
    EXPECT_FALSE(f.entry.paste("xy"));
    EXPECT_FALSE(f.entry.cut_selection());
    EXPECT_EQ(f.entry.base.text, "abcd");
    EXPECT_EQ(f.entry.selected_text(), "bcd");  // a copy still has it
    EXPECT_EQ(f.changes, 0);
  }
}

TEST(TextEntry, SelectedTextAndCut) {
  EntryFixture f;
  // Caret and anchor are both at 4: an empty selection gives an empty string, and cutting it is
  // refused without a change.
  EXPECT_EQ(f.entry.selected_text(), "");
  EXPECT_FALSE(f.entry.cut_selection());
  f.entry.caret = 1;
  f.entry.anchor = 99;  // clamped to the text
  EXPECT_EQ(f.entry.selected_text(), "bcd");
  f.entry.anchor = 3;
  EXPECT_EQ(f.entry.selected_text(), "bc");
  EXPECT_TRUE(f.entry.cut_selection());
  EXPECT_EQ(f.entry.base.text, "ad");
  EXPECT_EQ(f.entry.caret, 1);
  EXPECT_EQ(f.entry.anchor, 1);
  EXPECT_EQ(f.changes, 1);

  // a password shown as stars is neither copied nor cut
  f.entry.password = 1;
  // With the caret at 1 this selects "a", so the empty result comes from the password mode alone.
  // Setting reveal below makes the same selection readable.
  f.entry.anchor = 0;
  EXPECT_EQ(f.entry.selected_text(), "");
  EXPECT_FALSE(f.entry.cut_selection());
  EXPECT_EQ(f.entry.base.text, "ad");
  f.entry.reveal = 1;
  EXPECT_EQ(f.entry.selected_text(), "a");
}

TEST(TextEntry, MiddlePressPlacesTheCaretForAPaste) {
  EntryFixture f;
  f.entry.base.focused = 0;
  // Selects the whole text first. The press must collapse that selection, or a paste following it
  // would replace the text instead of inserting at the pointer.
  f.entry.anchor = 0;
  EXPECT_TRUE(f.entry.handle_press(31, 30, 2));  // boundary 2
  EXPECT_EQ(f.entry.caret, 2);
  EXPECT_EQ(f.entry.anchor, 2);
  EXPECT_EQ(f.entry.base.focused, 1);
  EXPECT_EQ(f.entry.drag_selecting, 0);  // no drag: the release and motion are not the entry's
  // The press only places the caret; inserting the text is a separate call to paste.
  EXPECT_EQ(f.entry.base.text, "abcd");

  EXPECT_FALSE(f.entry.handle_press(5, 30, 2));  // outside
  f.entry.editable = 0;
  // Taken, this press would have moved the caret to 4; it stays at 2.
  EXPECT_FALSE(f.entry.handle_press(50, 30, 2));
  EXPECT_EQ(f.entry.caret, 2);
}

TEST(TextEntry, ClipboardKeys) {
  // The X modifier mask bits, with Alt and NumLock on the first and second modifier as is usual.
  constexpr unsigned int shift = 1, lock = 2, ctrl = 4, alt = 8, num_lock = 16;
  constexpr unsigned long key_insert = 65379, key_kp_insert = 65438;
  struct Case { const char* name; unsigned long keysym; unsigned int modifiers; ClipboardKey want; };
  // Caps Lock and NumLock are ignored, so shortcuts work with either lock on. Shift or Caps Lock
  // turns the keysym into the capital letter, so both cases must match. Shift may accompany
  // Ctrl+C, but Ctrl may not accompany Shift+Insert.
  const Case cases[] = {
      {"Ctrl+C", 'c', ctrl, clipboard_copy},
      {"Ctrl+Shift+C", 'C', ctrl | shift, clipboard_copy},
      {"Ctrl+X with Caps Lock", 'X', ctrl | lock, clipboard_cut},
      {"Ctrl+V with NumLock", 'v', ctrl | num_lock, clipboard_paste},
      {"Shift+Insert", key_insert, shift, clipboard_paste},
      {"Shift+keypad Insert", key_kp_insert, shift | num_lock, clipboard_paste},
      {"Ctrl+Alt+V", 'v', ctrl | alt, clipboard_none},  // another shortcut
      {"v alone", 'v', 0, clipboard_none},              // typed text
      {"Insert alone", key_insert, 0, clipboard_none},
      {"Ctrl+Shift+Insert", key_insert, ctrl | shift, clipboard_none},
      {"Ctrl+A", 'a', ctrl, clipboard_none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clipboard_key(c.keysym, c.modifiers), c.want);
  }
}
}  // namespace

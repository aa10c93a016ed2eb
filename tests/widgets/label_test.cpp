// Label layout without a display: mnemonic marks and word wrapping at 8 pixels per byte.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/label.h"

#include <string>
#include <vector>

#include "widget_support.h"

namespace {

using Lines = std::vector<std::string>;

// The null display, window and GC are enough here because construction and layout draw nothing.
// The box is stored as edges, not as a size: x 20 plus width 920 gives x1 940, and y 12 plus
// height 26 gives y1 38.
TEST(Label, ConstructorDefaults) {
  StyleTable table;
  Label l(nullptr, 0, 0, nullptr, &table, 20, 12, 920, 26);
  EXPECT_EQ(l.base.class_name, "GtkLabel");
  EXPECT_EQ(l.base.text, "Label");
  EXPECT_EQ(l.base.x1, 940);
  EXPECT_EQ(l.base.y1, 38);
  EXPECT_EQ(l.align_x, 0.0);
  EXPECT_EQ(l.align_y, 0.5);
  EXPECT_EQ(l.wrap, 0);
  EXPECT_EQ(l.selectable, 0);
  EXPECT_EQ(l.mnemonics, 1);
  EXPECT_EQ(l.selection_start, -1);
  EXPECT_EQ(l.selection_end, -1);
  EXPECT_EQ(l.disabled_rgb, (Rgb{140, 140, 140}));
  EXPECT_EQ(l.selection_rgb, (Rgb{160, 190, 230}));
  // Must come after the first label, which has to be built without a theme. The constructor picks
  // its colours once the guard is active: the disabled colour follows the theme, while the
  // selection colour stays fixed.
  RoundedMode themed;
  Label t(nullptr, 0, 0, nullptr, &table, 20, 12, 920, 26);
  EXPECT_EQ(t.disabled_rgb, current_theme()->muted);
  EXPECT_EQ(t.selection_rgb, (Rgb{160, 190, 230}));
}

// Selection ends are byte positions in the stored text, so they mean nothing once it is replaced.
// A pair of -1 stands for no selection.
TEST(Label, SetTextClearsTheSelection) {
  StyleTable table;
  Label l(nullptr, 0, 0, nullptr, &table, 0, 0, 100, 20);
  l.selection_start = 1;
  l.selection_end = 3;
  l.set_text("other");
  EXPECT_EQ(l.base.text, "other");
  EXPECT_EQ(l.selection_start, -1);
  EXPECT_EQ(l.selection_end, -1);
}

// The last case shows the order of the two steps: with its marks the text has 13 bytes, 104
// pixels, and would break in a room of 96, but without them it has 11 bytes, 88 pixels, and stays
// on one line. A word wider than the room is not split; it gets a line to itself.
TEST(Label, LayoutLines) {
  struct Case {
    const char* text;
    unsigned char mnemonics, wrap;
    int width;
    Lines want;
  };
  const Case cases[] = {
      {"Tom && Jerry", 1, 0, 300, {"Tom & Jerry"}},
      {"&File", 1, 0, 300, {"File"}},
      {"A&", 1, 0, 300, {"A"}},
      {"&&&", 1, 0, 300, {"&"}},
      {"Tom && Jerry", 0, 0, 300, {"Tom && Jerry"}},
      {"&File", 0, 0, 300, {"&File"}},
      {"A&", 0, 0, 300, {"A&"}},
      {"", 1, 0, 300, {""}},
      {"", 1, 1, 300, {""}},
      // 100 wide, inset 2: room 96; "aaaa bbbb" is 72, with " cccc" 112
      {"aaaa bbbb cccc", 1, 1, 100, {"aaaa bbbb", "cccc"}},
      {"aaaaaaaaaaaaaaaaaaaa", 1, 1, 100, {"aaaaaaaaaaaaaaaaaaaa"}},
      {"ab aaaaaaaaaaaaaaaaaaaa c", 1, 1, 100, {"ab", "aaaaaaaaaaaaaaaaaaaa", "c"}},
      {"aaaa bbbb cccc", 1, 1, 300, {"aaaa bbbb cccc"}},
      {"a  b", 1, 1, 100, {"a  b"}},      // two spaces: an empty word in between
      {" a", 1, 1, 100, {"a"}},           // an empty current line takes the next word
      {"&aaaa &bbbb c", 1, 1, 100, {"aaaa bbbb c"}},  // wrapping sees the processed text
  };
  StyleTable table;
  Style blank;
  for (const Case& c : cases) {
    // The casts make the flags print as numbers; a stream would write an unsigned char as a
    // character.
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' mnemonics " << int(c.mnemonics) << " wrap "
                                    << int(c.wrap) << " width " << c.width);
    Label l(nullptr, 0, 0, nullptr, &table, 10, 10, c.width, 40);
    l.mnemonics = c.mnemonics;
    l.wrap = c.wrap;
    l.set_text(c.text);
    EXPECT_EQ(l.layout_lines(blank), c.want);
  }
}

TEST(Label, RoundedInsetNarrowsTheWrap) {
  RoundedMode rounded;  // inset 14 without a font: room 100 - 28 = 72
  StyleTable table;
  Label l(nullptr, 0, 0, nullptr, &table, 0, 0, 100, 40);
  l.wrap = 1;
  l.set_text("aaaa bbbb cccc");
  EXPECT_EQ(l.layout_lines(Style{}), (Lines{"aaaa bbbb", "cccc"}));  // 72 still fits
  // One pixel less leaves a room of 71, so neither pair of words, each 72 wide, fits on a line any
  // more.
  l.base.x1 = 99;
  EXPECT_EQ(l.layout_lines(Style{}), (Lines{"aaaa", "bbbb", "cccc"}));
}

}  // namespace

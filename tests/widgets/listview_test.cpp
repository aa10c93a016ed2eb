// List view logic without a display: geometry of the four view styles, scrolling, clicks,
// keys and cell shortening.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/listview.h"

#include <X11/keysym.h>

#include <climits>

#include "widget_support.h"

namespace {

// The application's host table: 920x230 at (10, 40), header 20, rows 18, report style.
struct ListFixture {
  // Declared before the list, whose initialiser takes its address; members are initialised in the
  // order of their declaration.
  StyleTable table;
  ListView list{nullptr, 0, 0, nullptr, &table, 10, 40, 920, 230};
  int selections = 0;

  // Replaces the demo rows with row_count rows of its own and gives the list the focus, without
  // which handle_key refuses every key. The callback captures this fixture's address, so a fixture
  // must stay where it was built and not be copied or moved.
  explicit ListFixture(int row_count) {
    list.rows.clear();
    for (int i = 0; i < row_count; ++i) list.rows.push_back({"host" + std::to_string(i), "1ms"});
    list.base.focused = 1;
    list.on_select = [this] { ++selections; };
  }
};

}  // namespace

// The row and column counts use ASSERT so that the test stops before it indexes into a vector that
// is too short.
TEST(ListView, ConstructorDefaults) {
  StyleTable table;
  ListView l(nullptr, 0, 0, nullptr, &table, 0, 0, 300, 200);
  EXPECT_EQ(l.base.class_name, "TListView");
  EXPECT_EQ(l.base.text, "TListView");
  EXPECT_EQ(l.view_style, 3);
  ASSERT_EQ(l.columns.size(), 3u);
  EXPECT_EQ(l.columns[0].title, "Name");
  EXPECT_EQ(l.columns[2].width, 110);
  ASSERT_EQ(l.rows.size(), 6u);
  EXPECT_EQ(l.rows[1], (std::vector<std::string>{"beta.png", "340 KB", "PNG image"}));
  EXPECT_EQ(l.rows[5][0], "zeta.dat");
  EXPECT_EQ(l.background_rgb, (Rgb{255, 255, 255}));
  EXPECT_EQ(l.selection_rgb, (Rgb{180, 205, 240}));
  EXPECT_EQ(l.grid_rgb, (Rgb{215, 215, 215}));
  EXPECT_EQ(l.disabled_text_rgb, (Rgb{140, 140, 140}));
  l.add_column("HOST", 160);
  EXPECT_EQ(l.columns.back().title, "HOST");
  EXPECT_EQ(l.columns.back().width, 160);

  // The first list was built before this guard and keeps the plain colours. With a theme active,
  // background, grid and disabled text follow it, but the selection colour does not.
  RoundedMode themed;
  ListView t(nullptr, 0, 0, nullptr, &table, 0, 0, 300, 200);
  EXPECT_EQ(t.background_rgb, current_theme()->background);
  EXPECT_EQ(t.grid_rgb, current_theme()->border);
  EXPECT_EQ(t.disabled_text_rgb, current_theme()->muted);
  EXPECT_EQ(t.selection_rgb, (Rgb{180, 205, 240}));
}

// A partly visible row does not count, as the division drops the remainder: 206 / 18 gives 11 in
// the report style and 226 / 30 gives 7 for large rows. At height 30 the report has 6 pixels left
// for rows, hence 0.
TEST(ListView, VisibleRowsPerStyle) {
  struct Case { int view_style, width, height, want; };
  const Case cases[] = {
      {3, 920, 230, 11},  // (230 - 20 - 4) / 18
      {1, 920, 230, 11},  // (230 - 4) / 20
      {2, 920, 230, 7},   // (230 - 4) / 30
      {0, 400, 230, 15},  // 3 grid rows of 5 cells
      {3, 920, 30, 0},    // too short for one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.view_style << " " << c.width << "x" << c.height);
    ListFixture f(0);
    f.list.view_style = c.view_style;
    f.list.base.x1 = f.list.base.x0 + c.width;
    f.list.base.y1 = f.list.base.y0 + c.height;
    EXPECT_EQ(f.list.visible_rows(), c.want);
  }
}

// Scrolling moves just far enough to show the selection. With 11 visible rows, selecting row 12
// puts top_row at 12 - 11 + 1 = 2, and the last row, 19, puts it at 9. Going up, nothing scrolls
// until the selection passes the top, so row 7 becomes the top row itself. Right steps by one row
// here, like Down.
TEST(ListView, KeysMoveAndScroll) {
  ListFixture f(20);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(f.list.handle_key(XK_Down));
  EXPECT_EQ(f.list.selected, 12);
  EXPECT_EQ(f.list.top_row, 2);
  EXPECT_EQ(f.selections, 12);
  for (int i = 0; i < 20; ++i) f.list.handle_key(XK_Right);
  EXPECT_EQ(f.list.selected, 19);
  EXPECT_EQ(f.list.top_row, 9);
  for (int i = 0; i < 12; ++i) f.list.handle_key(XK_Up);
  EXPECT_EQ(f.list.selected, 7);
  EXPECT_EQ(f.list.top_row, 7);
  // at the top the key is still consumed and still reports the selection
  ListFixture top(5);
  const int before = top.selections;
  EXPECT_TRUE(top.list.handle_key(XK_Up));
  EXPECT_EQ(top.list.selected, 0);
  EXPECT_EQ(top.selections, before + 1);
}

// A refused key returns false and must not report a selection, which the sum at the end checks for
// both lists. The enabled flag is restored before the focus is taken away, so that each refusal
// has a single cause.
TEST(ListView, KeysThatAreNotTaken) {
  ListFixture f(5);
  EXPECT_FALSE(f.list.handle_key(XK_Page_Down));
  EXPECT_FALSE(f.list.handle_key(XK_Page_Up));
  EXPECT_FALSE(f.list.handle_key(XK_a));
  f.list.base.enabled = 0;
  EXPECT_FALSE(f.list.handle_key(XK_Down));
  f.list.base.enabled = 1;
  f.list.base.focused = 0;
  EXPECT_FALSE(f.list.handle_key(XK_Down));
  ListFixture empty(0);
  EXPECT_FALSE(empty.list.handle_key(XK_Down));
  EXPECT_EQ(f.selections + empty.selections, 0);
}

// Up and Down move by a whole grid row, Left and Right by one cell. Steps past either end stop at
// the first or last item: from 6, two steps up give 1 and then 0 rather than -4, and from 27 a
// step down gives 29 rather than 32.
TEST(ListView, IconGridStepsByGridRows) {
  ListFixture f(30);
  f.list.view_style = 0;
  f.list.base.x1 = f.list.base.x0 + 400;  // 5 cells per row
  f.list.handle_key(XK_Down);
  EXPECT_EQ(f.list.selected, 5);
  f.list.handle_key(XK_Right);
  EXPECT_EQ(f.list.selected, 6);
  f.list.handle_key(XK_Up);
  f.list.handle_key(XK_Up);
  EXPECT_EQ(f.list.selected, 0);
  EXPECT_EQ(f.list.top_row, 0);  // the grid does not scroll
  f.list.selected = 27;
  f.list.handle_key(XK_Down);
  EXPECT_EQ(f.list.selected, 29);
}

// The owner may shorten the rows and leave an old selection behind. Up just subtracts one and can
// stay beyond the last row, here at 39, whereas Down limits the result to the last row, 4.
TEST(ListView, SelectionBeyondTheRows) {
  ListFixture f(5);
  f.list.selected = 40;
  f.list.handle_key(XK_Up);
  EXPECT_EQ(f.list.selected, 39);
  f.list.handle_key(XK_Down);
  EXPECT_EQ(f.list.selected, 4);
}

// A selection above the view becomes the top row; one below it gives selected - visible + 1, so 11
// - 11 + 1 = 1. With no visible rows the same formula yields 3 - 0 + 1 = 4, one past the
// selection.
TEST(ListView, EnsureSelectionVisible) {
  struct Case { int view_style, height, selected, top_row, want_top; };
  const Case cases[] = {
      {3, 230, 5, 8, 5},     // above the view
      {3, 230, 11, 0, 1},    // just below the 11 visible rows
      {3, 230, 4, 0, 0},     // visible
      {3, 30, 3, 0, 4},      // no room: selected + 1
      {1, 230, 11, 0, 1},    // 11 small rows
      {2, 230, 7, 0, 1},     // 7 large rows
      {0, 230, 29, 0, 0},    // the grid does not scroll
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.view_style << " selected " << c.selected);
    ListFixture f(40);
    f.list.view_style = c.view_style;
    f.list.base.y1 = f.list.base.y0 + c.height;
    f.list.selected = c.selected;
    f.list.top_row = c.top_row;
    f.list.ensure_selection_visible();
    EXPECT_EQ(f.list.top_row, c.want_top);
  }
}

// Row hits are whole divisions from the first row's top, plus top_row: at y 80 the report gives
// (80 - 62) / 18 = 1, and 45 pixels into small rows of 20 gives 2, plus top_row 1 makes 3. In the
// icon grid, column 1 of grid row 1 is item 5 + 1 = 6. At y 260 the report gives 11, beyond the 8
// rows, so nothing is selected.
TEST(ListView, ClicksSelectTheRowUnderThePointer) {
  struct Case {
    const char* name;
    int view_style, x, y, top_row, want;  // want -1: nothing selected
  };
  // the list's top is y 40, the header ends at 60, row i of the report starts at 62 + 18 i
  const Case cases[] = {
      {"on the header", 3, 100, 45, 0, -1},
      {"2 pixels below the header", 3, 100, 62, 3, 3},
      {"the separator at the bottom of row 0", 3, 100, 80, 0, 1},
      {"below the last row", 3, 100, 260, 0, -1},
      {"small rows", 1, 100, 40 + 2 + 45, 1, 3},
      {"large rows", 2, 100, 40 + 2 + 45, 1, 2},
      {"icon grid second row", 0, 10 + 4 + 78 + 5, 40 + 4 + 66 + 5, 0, 6},
      {"icon grid past the last full cell", 0, 10 + 398, 50, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f(8);
    // The fixture starts focused; clearing it lets the test see that the press takes the focus,
    // even on the header or on empty space.
    f.list.base.focused = 0;
    f.list.view_style = c.view_style;
    if (c.view_style == 0) f.list.base.x1 = f.list.base.x0 + 400;
    f.list.top_row = c.top_row;
    // A value that no click can produce, so that an untouched selection differs from a click on
    // row 0.
    f.list.selected = -7;
    EXPECT_TRUE(f.list.handle_press(c.x, c.y, Button1));
    EXPECT_EQ(f.list.base.focused, 1);
    EXPECT_EQ(f.list.selected, c.want < 0 ? -7 : c.want);
    EXPECT_EQ(f.selections, c.want < 0 ? 0 : 1);
    EXPECT_EQ(f.list.top_row, c.top_row);  // a click does not scroll
  }
}

// A refused press must leave both focus and selection alone. Button4 is how X reports a wheel
// turn, which the list does not take as a click.
TEST(ListView, PressesThatAreNotTaken) {
  ListFixture f(8);
  f.list.base.focused = 0;
  EXPECT_FALSE(f.list.handle_press(5, 100, Button1));  // left of the list
  EXPECT_FALSE(f.list.handle_press(100, 100, Button3));
  EXPECT_FALSE(f.list.handle_press(100, 100, Button4));
  f.list.base.enabled = 0;
  EXPECT_FALSE(f.list.handle_press(100, 100, Button1));
  f.list.base.enabled = 1;
  f.list.base.visible = 0;
  EXPECT_FALSE(f.list.handle_press(100, 100, Button1));
  EXPECT_EQ(f.list.base.focused, 0);
  EXPECT_EQ(f.selections, 0);
}

// Selected and top_row are plain fields the owner may set to anything.
TEST(ListView, WildSelectionAndTopRowStayInsideTheRows) {
  const int values[] = {INT_MIN, -1, 0, 3, INT_MAX};
  for (int style : {0, 1, 2, 3}) {
    for (int selected : values) {
      for (int top : values) {
        SCOPED_TRACE(testing::Message() << "style " << style << " selected " << selected << " top " << top);
        ListFixture f(4);
        f.list.view_style = style;
        f.list.selected = selected;
        f.list.top_row = top;
        f.list.ensure_selection_visible();
        // ensure_selection_visible may have corrected top_row, so the wild value is put back for
        // the hit test and the press.
        f.list.top_row = top;
        const int row = f.list.row_at(100, 150);
        EXPECT_GE(row, -1);
        EXPECT_LT(row, 4);
        f.list.handle_press(100, 150, Button1);
        // The press may have selected a row, so each key starts again from the wild value. Each
        // key is checked just at the end it moves towards, since Up can leave a selection beyond
        // the last row.
        f.list.selected = selected;
        f.list.handle_key(XK_Down);
        EXPECT_LE(f.list.selected, 3);
        f.list.selected = selected;
        f.list.handle_key(XK_Up);
        EXPECT_GE(f.list.selected, 0);
      }
    }
  }
  ListFixture f(4);
  f.list.row_height = 0;  // an owner's zero row height must not divide by zero
  EXPECT_EQ(f.list.visible_rows(), 0);
  EXPECT_EQ(f.list.row_at(100, 150), -1);
  // There is nothing to compare here: the key also scrolls to the selection, and the call has to
  // return despite the zero row height.
  f.list.handle_key(XK_Down);
}

// The room is the column width less 8, so column 330 gives 322. There 38 bytes and two dots take
// 320 pixels, and one more byte would need 328. In a room of 9 the dots appear although they are
// 16 wide, while rooms of 7 and 2 give an empty string.
TEST(ShortenCell, FitsTheRoomWithTwoDots) {
  const Style blank;  // 8 pixels per byte
  const std::string forty(40, 'x');
  const std::string long_cell = forty + "y";  // 328 pixels: too wide for 322
  struct Case {
    const char* name;
    std::string cell;
    int room;
    std::string want;
  };
  const Case cases[] = {
      {"fits", "alpha", 40, "alpha"},
      {"exactly fits", forty, 320, forty},
      {"sparkline column 330", long_cell, 322, std::string(38, 'x') + ".."},
      {"10-pixel column", "alpha", 2, ""},
      {"room 7 shows nothing", "a", 7, ""},
      {"no prefix fits", "alpha", 9, ".."},
      {"one byte and dots", "alpha", 24, "a.."},
      {"icon caption below 69", "a_long_file_name.txt", 68, "a_long.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shorten_cell(blank, c.cell, c.room), c.want);
  }
}

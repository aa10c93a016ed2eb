// List view drawing on Xvfb: background, header boxes, selection fill, separators, cell texts
// in the four view styles, and frames drawn from wild field values.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/listview.h"

#include <climits>

#include "widget_support.h"

namespace {

constexpr unsigned long white = pack_rgb(255, 255, 255);
constexpr unsigned long box_fill = pack_rgb(225, 225, 225);  // "default" fill
constexpr unsigned long text_colour = pack_rgb(20, 20, 20);  // "default" text
constexpr unsigned long selection = pack_rgb(180, 205, 240);
constexpr unsigned long separator = pack_rgb(215, 215, 215);

using ListDrawing = WidgetWindow;

}  // namespace

TEST_F(ListDrawing, ReportWithHeaderSelectionAndCells) {
  ListView list(display, screen, window, gc, &table, 0, 0, 400, 200);
  list.selected = 1;
  list.draw();
  // header box of "Name" (x 2 .. 132), its title in the text colour
  EXPECT_EQ(pixel(100, 10), box_fill);
  EXPECT_GT(count(2, 1, 132, 20, text_colour), 10);
  // row 0 at y 22 .. 40: background and cells in the text colour
  EXPECT_EQ(pixel(380, 30), white);
  EXPECT_GT(count(2, 22, 132, 40, text_colour), 20);   // "alpha.txt"
  EXPECT_GT(count(132, 22, 202, 40, text_colour), 10);  // "12 KB"
  // row 1 at y 40 .. 58 is selected (its fill covers the separator above it); its own
  // separator follows at 58
  EXPECT_EQ(pixel(380, 50), selection);
  EXPECT_EQ(pixel(2, 50), selection);
  EXPECT_EQ(pixel(1, 50), white);
  EXPECT_GT(count(2, 41, 132, 58, text_colour), 20);
  EXPECT_EQ(pixel(380, 58), separator);
  EXPECT_EQ(pixel(380, 76), separator);
}

TEST_F(ListDrawing, LongCellsAreCutAndNarrowColumnsEmpty) {
  ListView list(display, screen, window, gc, &table, 0, 0, 400, 200);
  list.columns = {{"A", 10}, {"B", 60}};
  list.rows = {{"wide text", "a cell much too long for sixty pixels"}};
  list.draw();
  EXPECT_EQ(count(2, 22, 12, 40, text_colour), 0);  // room 2: nothing
  // the cut cell stays inside its room of 52 pixels after the 5-pixel inset
  EXPECT_GT(count(12, 22, 12 + 5 + 52, 40, text_colour), 20);
  EXPECT_EQ(count(12 + 5 + 52, 22, 400, 40, text_colour), 0);
}

TEST_F(ListDrawing, RowListsAndIconGrid) {
  struct Case {
    int view_style;
    int sel_x, sel_y;          // a point of the selected item's fill (row 1 / item 1)
    int box_x, box_y;          // inside its icon box
    int text_x0, text_y0, text_x1, text_y1;  // where its caption goes
  };
  const Case cases[] = {
      {1, 300, 22 + 10, 6 + 7, 22 + 3 + 7, 26, 22, 120, 42},
      {2, 300, 32 + 15, 6 + 11, 32 + 4 + 11, 34, 32, 120, 62},
      {0, 82 + 70, 4 + 60, 82 + 37, 4 + 20, 82, 4 + 40, 82 + 74, 4 + 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.view_style);
    clear();
    ListView list(display, screen, window, gc, &table, 0, 0, 400, 200);
    list.view_style = c.view_style;
    list.selected = 1;
    list.draw();
    EXPECT_EQ(pixel(c.sel_x, c.sel_y), selection);
    EXPECT_EQ(pixel(c.box_x, c.box_y), box_fill);
    EXPECT_GT(count(c.text_x0, c.text_y0, c.text_x1, c.text_y1, text_colour), 10);
  }
}

TEST_F(ListDrawing, DisabledTextColour) {
  ListView list(display, screen, window, gc, &table, 0, 0, 400, 200);
  list.disabled_text_rgb = Rgb{200, 40, 40};
  list.base.enabled = 0;
  list.draw();
  EXPECT_GT(count(2, 22, 132, 40, pack_rgb(200, 40, 40)), 20);
  EXPECT_EQ(count(2, 22, 132, 40, text_colour), 0);
}

// Selected and top_row are plain fields; any value draws without reading outside the rows
// (run under the sanitizers), draws the list's background and frame, and stays inside the
// list, which stands at (20, 20) in the otherwise white window.
TEST_F(ListDrawing, WildSelectionAndTopRowStillDraw) {
  constexpr Rgb background{250, 240, 200};
  constexpr unsigned long frame = pack_rgb(60, 60, 60);  // "default" outline
  const auto check_drawn = [&] {
    XSync(display, False);
    EXPECT_EQ(pixel(20, 20), frame);
    EXPECT_EQ(pixel(379, 179), frame);
    EXPECT_GT(count(20, 20, 380, 180, packed_rgb(background)), 0);
    EXPECT_EQ(drawn_outside(20, 20, 379, 179), 0);
  };
  const int values[] = {INT_MIN, -1, 5, 6, INT_MAX};
  for (int style : {0, 1, 2, 3, 7}) {
    for (int selected : values) {
      for (int top : values) {
        SCOPED_TRACE(testing::Message() << "style " << style << " selected " << selected << " top " << top);
        clear();
        ListView list(display, screen, window, gc, &table, 20, 20, 360, 160);
        list.background_rgb = background;
        list.rows[2].clear();  // a row without cells
        list.rows[3].resize(1);
        list.view_style = style;
        list.selected = selected;
        list.top_row = top;
        list.draw();
        check_drawn();
      }
    }
  }
  SCOPED_TRACE("rows without height");
  clear();
  ListView list(display, screen, window, gc, &table, 20, 20, 360, 160);
  list.background_rgb = background;
  list.row_height = 0;
  list.draw();
  check_drawn();
}

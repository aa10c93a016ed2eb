// The list view: rows of text cells with one selected row, in four view styles.
#include "widgets/listview.h"

#include <X11/keysym.h>

#include <algorithm>
#include <climits>

#include "draw/paint.h"
#include "draw/rounding.h"
#include "draw/shape.h"
#include "shell/theme.h"

namespace {

// Turns pointer positions and key presses into a selected row index and paints the rows through
// Xlib. Hit testing and painting work out row positions separately from the same sizes, so a
// changed inset or row height must be carried into both row_at and the matching draw function.
// top_row scrolls the report and the two row lists, while the icon grid starts at item 0. Input
// changes the selection and then calls on_select, but issues no drawing itself; a repaint takes a
// call to draw.
constexpr int grid_cell_width = 78;
constexpr int grid_cell_height = 66;

// Row geometry of the two row-list styles.
struct RowLook {
  int height;
  int box;
  int box_offset;
  int text_x;  // from x0
};
// The box is centred vertically, 3 + 14 + 3 = 20 and 4 + 22 + 4 = 30. The text starts 6 pixels
// after a box drawn at x0 + 6, so 6 + 14 + 6 = 26 and 6 + 22 + 6 = 34.
constexpr RowLook small_rows{20, 14, 3, 26};
constexpr RowLook large_rows{30, 22, 4, 34};

// Positions are summed in long long and brought back here, so an extreme sum stops at the int
// limits instead of overflowing.
int clamp_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

int ascent_of(const Style& style) { return style.font ? style.font->ascent : 0; }
int descent_of(const Style& style) { return style.font ? style.font->descent : 0; }

void fill_selection(const Widget& widget, unsigned long pixel, int x, int y, int w, int h) {
  // The pixel stays set in the shared GC, so later drawing must set its own.
  XSetForeground(widget.display, widget.gc, pixel);
  // In a view under 4 pixels wide the callers' x1 - x0 - 4 is negative; it becomes 0 here.
  paint_fill(widget.display, widget.drawable, widget.gc, x, y, std::max(0, w), std::max(0, h));
}

}  // namespace

ListView::ListView(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y,
                   int width, int height)
    : base(make_widget(display, screen, drawable, gc, styles, x, y, width, height, "TListView", "TListView")) {
  // The theme is read once, at construction; without one the fixed colours apply.
  const Theme* theme = current_theme();
  background_rgb = theme ? theme->background : Rgb{255, 255, 255};
  grid_rgb = theme ? theme->border : Rgb{215, 215, 215};
  disabled_text_rgb = theme ? theme->muted : Rgb{140, 140, 140};
  columns = {{"Name", 130}, {"Size", 70}, {"Type", 110}};
  rows = {{"alpha.txt", "12 KB", "Text file"},   {"beta.png", "340 KB", "PNG image"},
          {"gamma.cpp", "8 KB", "C++ source"},   {"delta.zip", "1.2 MB", "Archive"},
          {"epsilon", "-", "Folder"},            {"zeta.dat", "96 KB", "Data file"}};
}

void ListView::add_column(const std::string& title, int width) { columns.push_back(Column{title, width}); }

// ---- geometry

int ListView::cells_per_row() const { return std::max(1, (base.x1 - base.x0) / grid_cell_width); }

int ListView::visible_rows() const {
  const int height = base.y1 - base.y0;
  switch (view_style) {
    case list_report:
      // Only whole rows count: with the default sizes a view 200 high holds (200 - 20 - 4) / 18 =
      // 9.
      return row_height > 0 ? (height - header_height - 4) / row_height : 0;
    case list_small_rows:
      return (height - 4) / small_rows.height;
    case list_large_rows:
      return (height - 4) / large_rows.height;
    case list_icon_grid:
      return std::max(0, (height - 4) / grid_cell_height) * cells_per_row();
    default:
      return 0;
  }
}

void ListView::ensure_selection_visible() {
  // The icon grid ignores top_row, so there is nothing to scroll.
  if (view_style < list_small_rows || view_style > list_report) return;
  const long long v = visible_rows();
  if (selected < top_row) top_row = selected;
  // Puts the selection on the last visible line: with 9 rows visible and row 12 selected, top_row
  // becomes 12 - 9 + 1 = 4, showing rows 4 to 12.
  if (selected >= top_row + v) top_row = clamp_int(selected - v + 1);
}

int ListView::row_at(int x, int y) const {
  long long row = -1;
  if (view_style == list_report) {
    if (y < base.y0 + header_height || row_height <= 0) return -1;
    // The 2 is the gap draw_report leaves under the header. Division truncates toward zero, so
    // with the default row height a point in that gap counts as the first shown row. With y0 = 0
    // and top_row = 0, y = 58 gives (58 - 20 - 2) / 18 = 2.
    row = (static_cast<long long>(y) - base.y0 - header_height - 2) / row_height + top_row;
  } else if (view_style == list_small_rows || view_style == list_large_rows) {
    const int height = view_style == list_small_rows ? small_rows.height : large_rows.height;
    row = (static_cast<long long>(y) - base.y0 - 2) / height + top_row;
  } else if (view_style == list_icon_grid) {
    const long long column = (static_cast<long long>(x) - base.x0 - 4) / grid_cell_width;
    // Without this the strip right of the last whole cell would count as a further column and
    // select the first item of the next line.
    if (column >= cells_per_row()) return -1;
    row = column + cells_per_row() * ((static_cast<long long>(y) - base.y0 - 4) / grid_cell_height);
  }
  if (row < 0 || row >= static_cast<long long>(rows.size())) return -1;
  return static_cast<int>(row);
}

// ---- keys and pointer

bool ListView::handle_press(int x, int y, int button) {
  if (!base.visible || !widget_hit(base, x, y) || base.enabled != 1 || button != Button1) return false;
  // Focus is taken before the row is looked up, so a press on the header or on empty space still
  // focuses the view and is consumed, leaving the selection alone.
  base.focused = 1;
  const int row = row_at(x, y);
  if (row < 0) return true;
  selected = row;
  // Called after the assignment so the callback reads the new row; pressing the row already
  // selected calls it too.
  if (on_select) on_select();
  return true;
}

bool ListView::handle_key(unsigned long keysym) {
  if (!base.focused || !base.enabled || rows.empty()) return false;
  const long long last = static_cast<long long>(rows.size()) - 1;
  const bool vertical = keysym == XK_Up || keysym == XK_Down;
  // In the grid, Up and Down move by a whole line of cells. The ends clamp rather than wrap: with
  // 3 cells per line and 6 rows, Down from 4 gives min(7, 5) = 5 and Up from 1 gives max(0, -2) =
  // 0.
  const long long step =
      view_style == list_icon_grid && vertical ? std::max(1, (base.x1 - base.x0) / grid_cell_width) : 1;
  if (keysym == XK_Left || keysym == XK_Up)
    selected = clamp_int(std::max(0LL, selected - step));
  else if (keysym == XK_Right || keysym == XK_Down)
    selected = clamp_int(std::min(selected + step, last));
  else
    return false;
  ensure_selection_visible();
  if (on_select) on_select();
  return true;
}

// ---- drawing

std::string shorten_cell(const Style& style, const std::string& cell, int room) {
  if (room <= 7) return std::string();
  if (measure(style, cell) <= room) return cell;
  // prefix widths only grow with the prefix, so the longest fitting one is found by bisection
  std::string candidate;
  // Lengths are in bytes. A prefix of too_long bytes plus the dots is known not to fit, at first
  // because the whole cell alone does not. At 8 pixels per byte and room 68, "gamma.cpp" tries 4
  // (48, fits), 6 (64, fits) and 7 (72, too wide), so 6 bytes are kept.
  std::size_t fits = 0;
  std::size_t too_long = cell.size();
  while (too_long - fits > 1) {
    const std::size_t middle = fits + (too_long - fits) / 2;
    candidate.assign(cell, 0, middle);
    candidate += "..";
    if (measure(style, candidate) <= room)
      fits = middle;
    else
      too_long = middle;
  }
  // Rebuilt because the last candidate tried may have been too wide. If no prefix fitted, the
  // result is just the two dots.
  candidate.assign(cell, 0, fits);
  candidate += "..";
  return candidate;
}

namespace {

// What every view style draws its rows with: the style and three pixels.
struct ListInk {
  // Held by reference, so the Style must outlive this; draw keeps it as a local for the whole
  // paint.
  const Style& style;
  unsigned long text;
  unsigned long selection;
  unsigned long grid;

  int ascent() const { return ascent_of(style); }
  int descent() const { return descent_of(style); }
};

// The background and the outline in the style's line width.
void draw_list_frame(const Widget& base, const Style& style, unsigned long background) {
  Display* display = base.display;
  const int width = base.x1 - base.x0;
  const int height = base.y1 - base.y0;
  XSetForeground(display, base.gc, background);
  // Filled first, because the outline lies on the edge of the same area and would be covered.
  paint_fill(display, base.drawable, base.gc, base.x0, base.y0, std::max(0, width), std::max(0, height));
  XSetForeground(display, base.gc, style.line_pixel);
  set_line_width(display, base.gc, style.line_width);
  paint_rectangle(display, base.drawable, base.gc, base.x0, base.y0, std::max(0, width - 1),
                  std::max(0, height - 1));
}

void draw_report_header(const ListView& view, const ListInk& ink) {
  const Widget& base = view.base;
  long long x = base.x0 + 2;
  for (const Column& column : view.columns) {
    const int left = clamp_int(x);
    draw_box(base.display, base.drawable, base.gc, ink.style, left, base.y0 + 1, clamp_int(x + column.width),
             base.y0 + view.header_height);
    // The 5 pixel indent matches draw_report_cells, which keeps titles above their cells. With
    // header height 20, ascent 10 and descent 3 the baseline is y0 + 26 / 2 + 1 = y0 + 14.
    draw_widget_text(base, ink.style, ink.text, left + 5,
                     base.y0 + (view.header_height + ink.ascent() - ink.descent() - 1) / 2 + 1, column.title);
    x += column.width;
  }
}

// One report row's cells, each shortened to its column.
void draw_report_cells(const ListView& view, const ListInk& ink, const std::vector<std::string>& cells, int y) {
  const Style& style = ink.style;
  // Cells beyond the last column are not drawn, and a short row leaves its remaining columns
  // blank.
  const std::size_t shown = std::min(cells.size(), view.columns.size());
  long long cell_x = view.base.x0 + 2;
  for (std::size_t j = 0; j < shown; ++j) {
    const int room = view.columns[j].width - 8;
    const int baseline = y + (view.row_height + ink.ascent() - ink.descent()) / 2;
    const int left = clamp_int(cell_x + 5);
    // Advanced before the skip below, so an empty or too narrow cell still takes up its column.
    cell_x += view.columns[j].width;
    if (!style.font || room <= 7 || cells[j].empty()) continue;
    if (measure(style, cells[j]) <= room)
      draw_widget_text(view.base, style, ink.text, left, baseline, cells[j]);
    else
      draw_widget_text(view.base, style, ink.text, left, baseline, shorten_cell(style, cells[j], room));
  }
}

// Titled columns, then the visible rows with a grid line under each.
void draw_report(const ListView& view, const ListInk& ink) {
  const Widget& base = view.base;
  draw_report_header(view, ink);
  const long long row_count = static_cast<long long>(view.rows.size());
  const int v = view.visible_rows();
  for (int i = 0; v > 0 && view.top_row >= 0 && i < v; ++i) {
    const long long r = static_cast<long long>(view.top_row) + i;
    if (r >= row_count) break;
    const int y = clamp_int(static_cast<long long>(base.y0) + view.header_height + 2 +
                            static_cast<long long>(i) * view.row_height);
    if (r == view.selected)
      fill_selection(base, ink.selection, base.x0 + 2, y, base.x1 - base.x0 - 4, view.row_height);
    // Set again for each row, since fill_selection may have left its own pixel in the GC.
    XSetForeground(base.display, base.gc, ink.grid);
    paint_line(base.display, base.drawable, base.gc, base.x0 + 2, y + view.row_height, base.x1 - 2,
               y + view.row_height);
    draw_report_cells(view, ink, view.rows[r], y);
  }
}

// Small or large rows: an icon box and the first cell.
void draw_rows(const ListView& view, const ListInk& ink, const RowLook& look) {
  const Widget& base = view.base;
  const long long row_count = static_cast<long long>(view.rows.size());
  const int v = view.visible_rows();
  for (int i = 0; view.top_row >= 0 && i < v; ++i) {
    const long long r = static_cast<long long>(view.top_row) + i;
    if (r >= row_count) break;
    const int y = base.y0 + 2 + i * look.height;
    // The highlight goes down before the box and text, which would otherwise disappear under it.
    if (r == view.selected)
      fill_selection(base, ink.selection, base.x0 + 2, y, base.x1 - base.x0 - 4, look.height);
    const int box_x = base.x0 + 6;
    const int box_y = y + look.box_offset;
    draw_box(base.display, base.drawable, base.gc, ink.style, box_x, box_y, box_x + look.box,
             box_y + look.box);
    if (!view.rows[r].empty())
      draw_widget_text(base, ink.style, ink.text, base.x0 + look.text_x,
                       y + (ink.ascent() + look.height - ink.descent()) / 2, view.rows[r][0]);
  }
}

// Cells of an icon box over a centred caption, row by row while they fit.
void draw_icon_grid(const ListView& view, const ListInk& ink) {
  const Widget& base = view.base;
  const Style& style = ink.style;
  const long long row_count = static_cast<long long>(view.rows.size());
  const int per_row = view.cells_per_row();
  for (long long i = 0; i < row_count; ++i) {
    const int x = clamp_int(base.x0 + (i % per_row) * grid_cell_width + 4);
    const long long top = base.y0 + (i / per_row) * grid_cell_height + 4;
    // Later items are never higher, so the first cell crossing the bottom edge ends the loop. It
    // also keeps top within int range for the cast below.
    if (top + grid_cell_height > base.y1) break;
    const int y = static_cast<int>(top);
    if (i == view.selected) fill_selection(base, ink.selection, x, y, 74, 62);
    // The 34 pixel box is centred in the 74 pixel highlight: (74 - 34) / 2 = 20.
    draw_box(base.display, base.drawable, base.gc, style, x + 20, y + 3, x + 54, y + 37);
    if (view.rows[i].empty() || !style.font) continue;
    // A limit of 68 leaves 3 pixels on each side of a full-width caption.
    const std::string caption = shorten_cell(style, view.rows[i][0], 68);
    const int caption_width = measure(style, caption);
    draw_widget_text(base, style, ink.text, x + floor_half(74 - caption_width),
                     y + 40 + floor_half(22 + ink.ascent() - ink.descent()), caption);
  }
}

}  // namespace

void ListView::draw() const {
  if (!base.visible || !base.display) return;
  const Style style = widget_style(base);
  const unsigned long background = colour_pixel(base, background_rgb);
  const unsigned long selection = colour_pixel(base, selection_rgb);
  const unsigned long grid = colour_pixel(base, grid_rgb);
  draw_list_frame(base, style, background);

  const unsigned long text = base.enabled ? style.text_pixel : colour_pixel(base, disabled_text_rgb);
  const ListInk ink{style, text, selection, grid};
  switch (view_style) {
    case list_report:
      draw_report(*this, ink);
      break;
    case list_small_rows:
      draw_rows(*this, ink, small_rows);
      break;
    case list_large_rows:
      draw_rows(*this, ink, large_rows);
      break;
    case list_icon_grid:
      draw_icon_grid(*this, ink);
      break;
    default:
      break;
  }
  // Xlib buffers requests, so without a flush the painting could stay unsent.
  XFlush(base.display);
}

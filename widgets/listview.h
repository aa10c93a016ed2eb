// A list of rows of text cells with one selected row, shown as a report with titled columns,
// as small or large rows with an icon box, or as an icon grid.
//
// Input operations return true when they consumed the event; draw() only reads fields.
#pragma once
#include <X11/Xlib.h>
#include <functional>
#include <string>
#include <vector>

#include "draw/style.h"
#include "shell/rgb.h"
#include "widgets/widget.h"

struct Column {
  std::string title;
  int width;
};

// How a list view shows its rows; `view_style` holds one of these.
enum ListViewStyle { list_icon_grid = 0, list_small_rows = 1, list_large_rows = 2, list_report = 3 };

struct ListView {
  Widget base;
  int view_style = list_report;  // a ListViewStyle; any other value shows no rows
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
  int selected = 0;
  int top_row = 0;
  int header_height = 20;
  int row_height = 18;
  Rgb background_rgb;
  Rgb selection_rgb{180, 205, 240};
  Rgb grid_rgb;
  Rgb disabled_text_rgb;
  std::function<void()> on_select;  // empty = none

  // Construction: theme colours, three columns and six sample rows
  ListView(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y, int width,
           int height);
  void add_column(const std::string& title, int width);

  // Geometry (no X)
  int visible_rows() const;   // rows (icon grid: items) that fit
  int cells_per_row() const;  // icon grid
  void ensure_selection_visible();
  int row_at(int x, int y) const;  // the row under a point, -1 for none

  // Input
  bool handle_press(int x, int y, int button);
  bool handle_key(unsigned long keysym);

  // Drawing
  void draw() const;
};

// A cell's text for `room` pixels: whole, or its longest fitting prefix followed by "..";
// empty when room <= 7.
std::string shorten_cell(const Style& style, const std::string& cell, int room);

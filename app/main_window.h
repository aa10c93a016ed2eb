// The main window's eleven widgets at their fixed places, their drawing order and the whole-frame
// redraw. What the buttons do is given from outside (wire_buttons): the window knows no action.
#pragma once
#include <optional>

#include "widgets/button.h"
#include "widgets/entry.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/listview.h"

struct MainWindow {
  std::optional<Label> title_label;
  std::optional<Label> status_label;
  std::optional<Graph> graph;
  std::optional<ListView> host_table;
  std::optional<Label> hosts_label;
  std::optional<TextEntry> host_entry;
  std::optional<Button> refresh_button;
  std::optional<Button> stop_button;
  std::optional<Button> example_button;
  std::optional<Button> selftest_button;
  std::optional<Label> summary_label;
};

// Calls f on each widget that exists, in the table's order above, which is the drawing order.
template <typename F>
void for_each_widget(MainWindow& w, F&& f) {
  const auto visit = [&](auto& widget) {
    if (widget) f(*widget);
  };
  visit(w.title_label);
  visit(w.status_label);
  visit(w.graph);
  visit(w.host_table);
  visit(w.hosts_label);
  visit(w.host_entry);
  visit(w.refresh_button);
  visit(w.stop_button);
  visit(w.example_button);
  visit(w.selftest_button);
  visit(w.summary_label);
}

MainWindow& main_window();

// Creates the widgets in table order on the session's window and style table; the buttons
// are given no action here (see wire_buttons).
void build_main_window();
// Repaints the whole window: three clears, every widget in order, flush, snapshot.
void redraw_frame();
// The same frame drawn into `target`, a pixmap of the window's depth and of width x height,
// over the window background; the window, its copy and its back buffer are left as they are.
void draw_frame_into(Drawable target, int width, int height);
// Frames drawn so far (tests and benchmarks).
long frame_count();

// The main window's eleven widgets at their fixed places, and the whole-frame redraw.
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

MainWindow& main_window();

// Creates the widgets in table order on the session's window and style table.
void build_main_window();
// Repaints the whole window: three clears, every widget in order, flush, snapshot.
void redraw_frame();
// Frames drawn so far (tests and benchmarks).
long frame_count();

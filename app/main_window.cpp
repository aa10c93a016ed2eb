// Layout of the main window, laid out for 960 x 680; it does not follow the window size.
#include "app/main_window.h"

#include "app/startup.h"
#include "draw/backbuffer.h"
#include "draw/frame_list.h"
#include "draw/paint.h"
#include "draw/render.h"
#include "shell/theme.h"

namespace {

MainWindow window_widgets;
long frames_drawn = 0;

struct Column7 {
  const char* title;
  int width;
};
// title, width
const Column7 host_columns[] = {{"HOST", 160}, {"LAST", 90}, {"MIN", 90}, {"AVG", 90},
                                {"MAX", 90},   {"LOSS%", 70}, {"SPARKLINE", 330}};

template <typename W>
W make(int x, int y, int width, int height) {
  Session& s = session();
  return W(s.display, s.screen, s.window, s.default_gc, &s.styles, x, y, width, height);
}

Label make_label(int x, int y, int width, int height, const char* text) {
  Label label = make<Label>(x, y, width, height);
  if (const Theme* theme = current_theme()) label.selection_rgb = theme->surface;
  label.set_text(text);
  return label;
}

// its action is given where the program is put together
Button make_button(int x, int y, int width, int height, const char* caption) {
  Button button = make<Button>(x, y, width, height);
  button.base.text = caption;
  return button;
}

}  // namespace

MainWindow& main_window() { return window_widgets; }

long frame_count() { return frames_drawn; }

void build_main_window() {
  MainWindow& w = window_widgets;
  const Theme* theme = current_theme();

  w.title_label = make_label(20, 12, 920, 26, "hopmon -- latency to multiple hosts graphed over time");
  w.status_label = make_label(20, 40, 920, 26, "starting live watch...");

  w.graph = make<Graph>(20, 70, 920, 220);  // its constructor takes its colours from the theme
  w.graph->series_list.clear();
  w.graph->view_start = 0;
  w.graph->view_span = 0;
  w.graph->auto_range = 1;

  w.host_table = make<ListView>(20, 300, 920, 230);
  if (theme) {
    w.host_table->background_rgb = theme->surface;
    w.host_table->selection_rgb = theme->selection;
    w.host_table->grid_rgb = theme->border;
    w.host_table->disabled_text_rgb = theme->foreground;
  }
  w.host_table->columns.clear();
  for (const Column7& c : host_columns) w.host_table->add_column(c.title, c.width);

  w.hosts_label = make_label(20, 545, 50, 34, "Hosts:");

  w.host_entry = make<TextEntry>(70, 545, 300, 34);
  if (theme) w.host_entry->base_rgb = theme->surface;
  w.host_entry->set_text("127.0.0.1");
  w.host_entry->placeholder.clear();

  w.refresh_button = make_button(385, 545, 100, 34, "Refresh");
  w.stop_button = make_button(495, 545, 80, 34, "Stop");
  w.example_button = make_button(585, 545, 180, 34, "Show example data");
  w.selftest_button = make_button(775, 545, 165, 34, "Run selftest");

  w.summary_label = make_label(20, 600, 920, 28, "");
}

void redraw_frame() {
  Session& s = session();
  MainWindow& w = window_widgets;
  // the worker thread's requests (a screenshot read from the window, where the application draws
  // none of its own) land between frames, never inside one
  XLockDisplay(s.display);
  begin_frame(s.display, s.window);
  clear_composited_areas(s.display, s.window);
  // the texts that change are drawn over the window background, not over the last frame; a
  // widget's rectangle takes in its right and bottom edges, where its outline runs
  for (const Widget* cleared : {&w.status_label->base, &w.summary_label->base, &w.host_entry->base})
    paint_clear(s.display, s.window, cleared->x0, cleared->y0, cleared->x1 - cleared->x0 + 1,
                cleared->y1 - cleared->y0 + 1);
  for_each_widget(w, [](auto& widget) { widget.draw(); });
  send_frame(s.display, s.window);
  XFlush(s.display);
  snapshot_frame(s.display, s.window);
  ++frames_drawn;
  XUnlockDisplay(s.display);
}

void draw_frame_into(Drawable target, int width, int height) {
  Session& s = session();
  // what the window's clears leave, everywhere: a pixmap has no background to clear to
  XGCValues values;
  values.foreground = s.background;
  GC background = XCreateGC(s.display, target, GCForeground, &values);
  paint_fill(s.display, target, background, 0, 0, width, height);
  XFreeGC(s.display, background);
  // shapes drawn into any other drawable than the window blend over what it holds, read back
  for_each_widget(window_widgets, [&](auto& widget) {
    const Window window = widget.base.drawable;
    widget.base.drawable = target;
    widget.draw();
    widget.base.drawable = window;
  });
}

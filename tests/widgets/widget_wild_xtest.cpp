// Every label and entry operation, draw included, with positions far outside the text: the
// sanitizer build turns any read outside `text` into a failure.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include <climits>

#include "widgets/button.h"
#include "widgets/entry.h"
#include "widgets/label.h"
#include "widget_support.h"

namespace {

using WildPositions = WidgetWindow;

// The same pair serves as caret and anchor, as selection ends and as pointer coordinates.
struct Wild { int a, b, scroll; };
const Wild wild_values[] = {
    {-1, -1, 0}, {-7, 50, -30}, {50, -7, 30}, {4, 5, 100000}, {5, 4, -100000},
    {INT_MAX, INT_MIN, INT_MAX}, {INT_MIN, INT_MAX, INT_MIN}, {0, INT_MAX, 0},
};

void exercise_entry(TextEntry& entry, const Wild& w) {
  const unsigned long keys[] = {65361, 65363, 65360, 65367, 65288, 65535, 'q', 65293};
  for (unsigned long key : keys) {
    // Set again for each key, since handle_key clamps and rewrites these fields and the next key
    // would otherwise start from valid positions.
    entry.caret = w.a;
    entry.anchor = w.b;
    entry.scroll_x = w.scroll;
    entry.draw();
    entry.prefix_width(w.a);
    entry.prefix_width(w.b);
    entry.text_origin_x();
    entry.caret_index_at(w.a);
    entry.handle_key(key, key == 'q' ? "q" : nullptr);
    entry.draw();
  }
  entry.caret = w.a;
  entry.anchor = w.b;
  entry.scroll_x = w.scroll;
  // The scroll arithmetic runs in long long, so subtracting a scroll of INT_MIN does not overflow.
  entry.scroll_to_caret();
  entry.caret = w.a;
  // Both ends are clamped before erasing: on "abcd", -7 and 50 become 0 and 4.
  entry.delete_selection();
  entry.caret = w.b;
  entry.anchor = w.a;
  // This point is inside the field, so the press starts a drag; otherwise handle_motion would
  // return before using its coordinates.
  entry.handle_press(entry.base.x0 + 30, entry.base.y0 + 10, 1);
  entry.caret = w.a;
  entry.anchor = w.b;
  entry.handle_motion(w.a, w.b);
  entry.draw();
  entry.handle_release(w.a, w.b, 1);
  entry.draw();
}

void exercise_all(WidgetWindow& f) {
  for (const Wild& w : wild_values) {
    SCOPED_TRACE(testing::Message() << w.a << ", " << w.b << ", scroll " << w.scroll);
    for (const char* text : {"", "a", "abcd"}) {
      SCOPED_TRACE(text);
      Label label(f.display, f.screen, f.window, f.gc, &f.table, 10, 10, 150, 26);
      label.set_text(text);
      label.selectable = 1;
      label.selection_start = w.a;
      label.selection_end = w.b;
      label.draw();
      label.wrap = 1;
      label.draw();

      TextEntry entry(f.display, f.screen, f.window, f.gc, &f.table, 10, 50, 150, 34);
      entry.set_text(text);
      entry.base.focused = 1;
      exercise_entry(entry, w);
      // The second round continues on the text the first one left, now masked and right-aligned.
      entry.password = 1;
      entry.align = 2;
      exercise_entry(entry, w);
      // Each round types one character at most, so four initial bytes can grow only to six.
      EXPECT_LE(entry.base.text.size(), 64u);

      Button button(f.display, f.screen, f.window, f.gc, &f.table, 10, 100, 100, 34);
      button.handle_press(w.a, w.b, 1);
      button.handle_release(w.b, w.a, 1);
      button.draw();
    }
  }
}

TEST_F(WildPositions, EveryOperationStaysInsideTheText) { exercise_all(*this); }

TEST_F(WildPositions, EveryOperationStaysInsideTheTextRounded) {
  // Has to exist before the entries are built, because their constructor copies the current
  // theme's colours.
  RoundedMode rounded;
  exercise_all(*this);
}

}  // namespace

// The common widget fields and the shared helpers, without a display.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/widget.h"


#include "widget_support.h"

namespace {

TEST(Widget, MakeWidgetStoresCorners) {
  StyleTable table;
  Widget w = make_widget(nullptr, 2, 7, nullptr, &table, 10, 20, 30, 40, "Kind", "caption");
  EXPECT_EQ(w.screen, 2);
  EXPECT_EQ(w.drawable, 7u);
  EXPECT_EQ(w.styles, &table);
  EXPECT_EQ(w.x0, 10);
  EXPECT_EQ(w.y0, 20);
  EXPECT_EQ(w.x1, 40);
  EXPECT_EQ(w.y1, 60);
  EXPECT_EQ(w.class_name, "Kind");
  EXPECT_EQ(w.text, "caption");
  EXPECT_EQ(w.style_name, "");
  EXPECT_EQ(w.visible, 1);
  EXPECT_EQ(w.enabled, 1);
  EXPECT_EQ(w.focused, 0);
}

TEST(Widget, HitTest) {
  StyleTable table;
  Widget w = make_widget(nullptr, 0, 0, nullptr, &table, 10, 20, 100, 40, "Kind", "");
  struct Case { int x, y; bool plain, rounded; };
  // 100x40: corner radius 8 in rounded mode
  const Case cases[] = {
      {10, 20, true, false},   {12, 22, true, false}, {13, 23, true, true}, {18, 20, true, true},
      {110, 60, true, false},  {60, 40, true, true},  {9, 40, false, false}, {60, 61, false, false},
      {111, 40, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(widget_hit(w, c.x, c.y), c.plain);
    // Must come after the plain check; its destructor drops the rounded look before the next case.
    RoundedMode rounded;
    EXPECT_EQ(widget_hit(w, c.x, c.y), c.rounded);
  }
}

TEST(Widget, MeasureWithoutAFont) {
  // Without a font the width still grows with the text: 5 characters give 40, so 8 each.
  EXPECT_EQ(measure(Style{}, ""), 0);
  EXPECT_EQ(measure(Style{}, "hello"), 40);
}

TEST(Widget, StyleOfAWidgetWithoutTable) {
  Widget w;
  Style s = widget_style(w);
  // Callers must test the font before using it, as TextEntry::draw does.
  EXPECT_EQ(s.font, nullptr);
  EXPECT_EQ(s.line_width, 1);
}

}  // namespace

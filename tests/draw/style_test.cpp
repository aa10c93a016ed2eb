// Style lookup on tables filled by hand: no server needed.
#include <gtest/gtest.h>

#include "draw/style.h"

namespace {
Style named(const std::string& name, int radius) {
  Style style;
  style.name = name;
  style.radius = radius;
  return style;
}
}  // namespace

TEST(StyleLookup, EmptyTableGivesBlankStyle) {
  StyleTable table;
  table.active_index = 3;
  for (const char* name : {"", "default", "missing"}) {
    SCOPED_TRACE(name);
    Style style = style_lookup(table, name);
    EXPECT_EQ(style.fill_pixel, 0u);
    EXPECT_EQ(style.text_pixel, 0u);
    EXPECT_EQ(style.fill_rgb, Rgb{});
    EXPECT_FALSE(style.has_rgb);
    EXPECT_EQ(style.radius, 0);
    EXPECT_EQ(style.line_width, 1);
    EXPECT_EQ(style.font, nullptr);
    EXPECT_EQ(style.name, "");
    EXPECT_EQ(font_height(style), 0);
  }
}

TEST(StyleLookup, NamesAndFallbacks) {
  struct Case {
    const char* name;
    int active_index;
    int want_radius;
    int want_active_index;
  };
  // table: default (1), dark (2), default again (3)
  const Case cases[] = {
      {"dark", 0, 2, 0},
      {"default", 1, 1, 1},   // the first of two with that name
      {"missing", 1, 2, 1},   // the active style
      {"", 1, 2, 1},          // empty name: the active style
      {"Dark", 0, 1, 0},      // names compare exactly
      {"missing", 3, 1, 0},   // beyond the end: reset to the first
      {"missing", -1, 1, 0},  // negative: reset too
      {"dark", 7, 2, 7},      // a found name leaves the index alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.name << "\" active " << c.active_index);
    StyleTable table;
    table.styles = {named("default", 1), named("dark", 2), named("default", 3)};
    table.active_index = c.active_index;
    EXPECT_EQ(style_lookup(table, c.name).radius, c.want_radius);
    EXPECT_EQ(table.active_index, c.want_active_index);
  }
}

TEST(StyleLookup, ReturnsACopy) {
  StyleTable table;
  table.styles = {named("default", 1)};
  Style copy = style_lookup(table, "default");
  copy.line_width = 3;
  EXPECT_EQ(style_lookup(table, "default").line_width, 1);
}

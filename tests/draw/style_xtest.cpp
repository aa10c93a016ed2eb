// Styles on a private Xvfb: what style_table_add stores, and the start-up styles with and
// without a theme.
#include <gtest/gtest.h>

#include <cstdlib>

#include "draw/colour.h"
#include "draw/font.h"
#include "draw/style.h"
#include "shell/theme.h"
#include "support/xwindow.h"

namespace {

// Each test gets its own display connection and an empty table bound to that display's default
// screen and GC, so indices into table.styles count from what the test itself adds.
class StyleTables : public testing::Test {
 protected:
  void SetUp() override {
    // The variable is cleared before the reset, so the run does not depend on the caller's
    // environment. Tests here compare font pointers, which match only if a repeated request is
    // answered with the same font.
    unsetenv("PANELKIT_NO_CACHE");
    reset_no_cache();
    display = open_test_display();
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
    // display before closing it.
    ASSERT_NE(display, nullptr);
    table.display = display;
    table.screen = DefaultScreen(display);
    table.gc = DefaultGC(display, table.screen);
  }
  void TearDown() override {
    // The current theme outlives the fixture object, so it is put back to none before another test
    // starts.
    set_current_theme(nullptr);
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
  StyleTable table;
};

}  // namespace

TEST_F(StyleTables, AddStoresPixelsColoursAndFont) {
  // The twelve colour components all differ, so a swapped colour or channel shows up in one of the
  // checks below.
  ASSERT_TRUE(style_table_add(table, "panel", {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}, 4, 2,
                              "-misc-fixed-medium-r-normal--13-*"));
  ASSERT_EQ(table.styles.size(), 1u);
  const Style& style = table.styles[0];
  EXPECT_EQ(style.name, "panel");
  // Allocating the same colour again on the same screen gives the same shared pixel, so the
  // expected values need no fixed numbers and hold for any visual.
  EXPECT_EQ(style.fill_pixel, alloc_rgb(display, table.screen, 10, 20, 30));
  EXPECT_EQ(style.shade_pixel, alloc_rgb(display, table.screen, 40, 50, 60));
  EXPECT_EQ(style.line_pixel, alloc_rgb(display, table.screen, 70, 80, 90));
  EXPECT_EQ(style.text_pixel, alloc_rgb(display, table.screen, 1, 2, 3));
  EXPECT_EQ(style.line_rgb, (Rgb{70, 80, 90}));
  EXPECT_TRUE(style.has_rgb);
  EXPECT_EQ(style.radius, 4);
  EXPECT_EQ(style.line_width, 2);
  // The 13 is the pixel size field of the font pattern passed above.
  EXPECT_EQ(font_height(style), 13);
}

TEST_F(StyleTables, EmptyFontNameGetsFixed) {
  ASSERT_TRUE(style_table_add(table, "plain", {}, {}, {}, {}, 0, 1, ""));
  // This compares pointers, not font properties: opening "fixed" again has to return the very font
  // the style holds.
  EXPECT_EQ(table.styles[0].font, open_font(display, "fixed"));
}

TEST_F(StyleTables, StartupStylesWithoutTheme) {
  set_current_theme(nullptr);
  add_startup_styles(table);
  ASSERT_EQ(table.styles.size(), 2u);
  const Style& first = table.styles[0];
  EXPECT_EQ(first.name, "default");
  EXPECT_EQ(first.fill_rgb, (Rgb{225, 225, 225}));
  EXPECT_EQ(first.shade_rgb, (Rgb{120, 120, 120}));
  EXPECT_EQ(first.line_rgb, (Rgb{60, 60, 60}));
  EXPECT_EQ(first.text_rgb, (Rgb{20, 20, 20}));
  EXPECT_EQ(first.radius, 6);
  EXPECT_EQ(first.line_width, 1);
  EXPECT_EQ(font_height(first), 13);

  const Style& dark = table.styles[1];
  EXPECT_EQ(dark.name, "dark");
  EXPECT_EQ(dark.fill_rgb, (Rgb{45, 45, 48}));
  EXPECT_EQ(dark.shade_rgb, (Rgb{20, 20, 22}));
  EXPECT_EQ(dark.line_rgb, (Rgb{200, 200, 200}));
  EXPECT_EQ(dark.text_rgb, (Rgb{240, 240, 240}));
  EXPECT_EQ(dark.font, first.font);  // the second request is answered by the cache
  EXPECT_EQ(table.active_index, 0);
  // No style is called "missing", so the lookup falls back to active_index 0, which is "default".
  EXPECT_EQ(style_lookup(table, "missing").name, "default");
}

TEST_F(StyleTables, StartupStylesTakeThemeColours) {
  const Theme* theme = find_theme("nord");
  ASSERT_NE(theme, nullptr);
  set_current_theme(theme);
  // a style ahead of them shows that "default" is found, not assumed first
  ASSERT_TRUE(style_table_add(table, "first", {}, {}, {}, {}, 0, 1, "fixed"));
  // Set after the extra style is added, so the 1 expected at the end can only come from
  // add_startup_styles finding "default" in second place.
  table.active_index = 0;
  add_startup_styles(table);
  ASSERT_EQ(table.styles.size(), 3u);
  const Style& style = table.styles[1];
  EXPECT_EQ(style.name, "default");
  EXPECT_EQ(style.fill_rgb, theme->surface);
  EXPECT_EQ(style.shade_rgb, theme->border);
  // The theme's foreground serves twice, for lines and for text, while its border colour becomes
  // the shade.
  EXPECT_EQ(style.line_rgb, theme->foreground);
  EXPECT_EQ(style.text_rgb, theme->foreground);
  EXPECT_EQ(style.fill_pixel, alloc_rgb(display, table.screen, theme->surface));
  EXPECT_EQ(table.styles[2].fill_rgb, (Rgb{45, 45, 48}));  // "dark" is not themed
  EXPECT_EQ(table.active_index, 1);
}

// Fonts and text on a private Xvfb: the font and width caches, the fallback chain and
// the placement of a centred caption, read back from a window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "draw/colour.h"
#include "draw/font.h"
#include "draw/text.h"
#include "shell/theme.h"
#include "support/process.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

const char* const fixed13 = "-misc-fixed-medium-r-normal--13-*";

class Fonts : public testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the environment would switch the caches off and upset the entry
    // counts below.
    unsetenv("PANELKIT_NO_CACHE");
    reset_no_cache();
    display = open_test_display();
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
};

}  // namespace

TEST_F(Fonts, OpensFixedThirteenAndCachesIt) {
  XFontStruct* font = open_font(display, fixed13);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->ascent + font->descent, 13);
  const std::size_t entries = font_cache_size();
  // A hit returns the very same XFontStruct, so callers share it and must not free it while the
  // cache holds it.
  EXPECT_EQ(open_font(display, fixed13), font);
  EXPECT_EQ(font_cache_size(), entries);
  EXPECT_EQ(open_font(display, ""), nullptr);
}

TEST_F(Fonts, MissingFontIsNotRemembered) {
  const std::size_t entries = font_cache_size();
  EXPECT_EQ(open_font(display, "-nosuch-font-medium-r-normal--99-*"), nullptr);
  EXPECT_EQ(font_cache_size(), entries);
}

TEST_F(Fonts, ChainFallsBackToFixed) {
  XFontStruct* fixed = open_font(display, "fixed");
  ASSERT_NE(fixed, nullptr);
  // The missing name and the empty one both end at "fixed", which is already cached, so the same
  // pointer comes back. Nothing is printed, as the failure line is kept for when every candidate
  // fails.
  for (const char* name : {"-nosuch-font-medium-r-normal--99-*", ""}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_font_chain(display, name), fixed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(Fonts, WidthCacheHasOneEntryPerFontAndText) {
  XFontStruct* small = open_font(display, fixed13);
  XFontStruct* large = open_font(display, "-misc-fixed-medium-r-normal--20-*");
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  // Starting from an empty cache lets the test check absolute entry counts.
  clear_text_width_cache();
  EXPECT_EQ(text_width(small, "round trip"), 70);  // 7 x 13 cells
  EXPECT_EQ(text_width(small, "round trip"), 70);
  EXPECT_EQ(text_width_cache_size(), 1u);
  EXPECT_EQ(text_width(large, "round trip"), 100);  // 10 x 20 cells
  EXPECT_EQ(text_width_cache_size(), 2u);
  EXPECT_EQ(text_width(small, "round"), 35);  // a prefix is its own entry
  EXPECT_EQ(text_width_cache_size(), 3u);
}

TEST_F(Fonts, WidthCacheEmptiedWholeBeyond8192Entries) {
  XFontStruct* font = open_font(display, fixed13);
  ASSERT_NE(font, nullptr);
  clear_text_width_cache();
  // The texts "0" to "8192" are 8193 distinct keys, one more than 8192. The size is checked before
  // an insertion, so the last one still finds 8192 entries and goes in.
  for (int i = 0; i < 8193; ++i) text_width(font, std::to_string(i));
  EXPECT_EQ(text_width_cache_size(), 8193u);
  EXPECT_EQ(text_width(font, "0"), 7);  // a hit changes nothing
  EXPECT_EQ(text_width_cache_size(), 8193u);
  // This miss finds 8193 entries, so the whole cache is dropped before the new width is stored,
  // leaving one entry. The width is 8 characters of 7 pixels.
  EXPECT_EQ(text_width(font, "new text"), 56);
  EXPECT_EQ(text_width_cache_size(), 1u);
}

TEST_F(Fonts, NoCacheMeasuresAndOpensAfresh) {
  XFontStruct* cached = open_font(display, fixed13);
  ASSERT_NE(cached, nullptr);
  setenv("PANELKIT_NO_CACHE", "1", 1);
  // Needed because the switch was already read as off; cached was opened before this point so that
  // there is an entry to bypass.
  reset_no_cache();
  const std::size_t widths = text_width_cache_size();
  const std::size_t fonts = font_cache_size();
  // 13 characters of 7 pixels make 91, measured without adding an entry.
  EXPECT_EQ(text_width(cached, "uncached text"), 91);
  XFontStruct* fresh = open_font(display, fixed13);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, cached);
  EXPECT_EQ(text_width_cache_size(), widths);
  EXPECT_EQ(font_cache_size(), fonts);
  // A font opened with the cache off is not held by the cache, so the test frees it itself, while
  // the display is still open. The cached one is left alone.
  XFreeFont(display, fresh);
  unsetenv("PANELKIT_NO_CACHE");
  reset_no_cache();
}

TEST(FontChain, FailureLineWhenNoFontLoads) {
  // a server whose font path holds no font at all
  Xvfb server;
  ASSERT_TRUE(start_xvfb(server));
  Display* display = XOpenDisplay(server.name.c_str());
  ASSERT_NE(display, nullptr);
  const std::string dir = make_temp_dir("nofonts");
  // An X font directory needs a fonts.dir index, whose first line is the number of fonts; zero
  // makes the directory valid but empty.
  write_file(dir + "/fonts.dir", "0\n");
  char* path[] = {const_cast<char*>(dir.c_str())};
  // This replaces the font path for the whole server, not just for this client, which is why the
  // test runs a server of its own.
  XSetFontPath(display, path, 1);
  XSync(display, False);

  struct Case {
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {fixed13,
       "Failed to load any font (tried: -misc-fixed-medium-r-normal--13-*, fixed, helvetica)\n"},
      {"", "Failed to load any font (tried: fixed, helvetica)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    // The line lists the names in the order tried; an empty name is left out of it.
    EXPECT_EQ(open_font_chain(display, c.name), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }

  StyleTable table;
  table.display = display;
  table.screen = DefaultScreen(display);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(style_table_add(table, "default", {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, 6, 1,
                               fixed13));
  // Ends the capture begun above and discards the text, as the message itself was checked in the
  // loop.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(table.styles.empty());
  XCloseDisplay(display);
  stop_xvfb(server);
}

namespace {

// A mapped white window of the given size, and the columns and rows where it is not white.
class CaptionWindow : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PANELKIT_ROUNDED");
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 60, 26, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    // Exposure events are selected before mapping, or the first one could be missed. Waiting for
    // it matters because drawing to a window that is not yet viewable is lost.
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XEvent event;
    ASSERT_TRUE(wait_until(std::chrono::seconds(5),
                           [&] { return XCheckWindowEvent(display, window, ExposureMask, &event); }));
    style.font = open_font(display, fixed13);
    ASSERT_NE(style.font, nullptr);
    style.text_pixel = BlackPixel(display, screen);
  }
  void TearDown() override {
    // The look outlives a test, so without this the theme applied by one test would change the
    // inset another expects.
    reset_rounded_look();
    if (display) XCloseDisplay(display);
  }

  struct Ink {
    // The bounds start inverted, so if no pixel differs from white, right stays -1 and below left.
    // The tests use this to detect an empty drawing.
    int left = 1000, right = -1, top = 1000, bottom = -1;  // inclusive bounds
  };
  Ink draw_and_read(const std::string& text) {
    // Repaints the window in its white background so that ink from an earlier call is not counted.
    XClearWindow(display, window);
    draw_text_centered(display, window, DefaultGC(display, DefaultScreen(display)), style, 0, 0, 60, 26,
                       text);
    const std::vector<unsigned long> pixels = read_pixels(display, window, 0, 0, 60, 26);
    Ink ink;
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < 60; ++x)
        if (pixels[static_cast<std::size_t>(y) * 60 + x] != 0xffffff) {
          // Widens the bounds to take in this pixel; the image is stored row by row, 60 pixels to
          // a row.
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
  }

  Display* display = nullptr;
  Window window = 0;
  Style style;
};

}  // namespace

TEST_F(CaptionWindow, RoundedLookShowsAtMost32Pixels) {
  apply_theme_style(find_theme("github-dark"));
  ASSERT_TRUE(rounded_active());
  // inset 14: 32 pixels left, so "M..." (28 in cells of 7) at x = max(14, 16) = 16
  const Ink ink = draw_and_read("MMMMMMMMMMMM");
  ASSERT_GE(ink.right, ink.left) << "nothing drawn";
  EXPECT_GE(ink.left, 16);
  // The last column of the text is 16 + 28 - 1 = 43.
  EXPECT_LE(ink.right, 43);
  EXPECT_LE(ink.right - ink.left + 1, 32);
  // baseline 0 + (26 + 11 - 2) / 2 = 17; ascent 11, descent 2
  EXPECT_GE(ink.top, 17 - 11);
  EXPECT_LE(ink.bottom, 17 + 2 - 1);
}

TEST_F(CaptionWindow, PlainLookUsesInsetTwo) {
  // 56 pixels left: eight cells of 7; "MMMMM..." fills them at x = 2
  const Ink ink = draw_and_read("MMMMMMMMMMMM");
  ASSERT_GE(ink.right, ink.left) << "nothing drawn";
  EXPECT_GE(ink.left, 2);
  // The last column is 2 + 56 - 1 = 57. The check for more than 32 pixels below tells this look
  // from the rounded one.
  EXPECT_LE(ink.right, 57);
  EXPECT_GT(ink.right - ink.left + 1, 32);
}

TEST_F(CaptionWindow, ShortCaptionIsCentred) {
  // "ok" is 14 wide: x = (60 - 14) >> 1 = 23
  const Ink ink = draw_and_read("ok");
  ASSERT_GE(ink.right, ink.left) << "nothing drawn";
  EXPECT_GE(ink.left, 23);
  EXPECT_LE(ink.right, 36);
  // The text cells span columns 23 to 36, so evenly placed ink would have left + right = 59.
  EXPECT_LE(std::abs(23 + 36 - ink.left - ink.right), 2);  // balanced within the side bearings
}

TEST_F(CaptionWindow, NothingWithoutFontOrText) {
  EXPECT_EQ(draw_and_read("").right, -1);
  // The fixture is built anew for each test, so the font need not be put back.
  style.font = nullptr;
  EXPECT_EQ(draw_and_read("text").right, -1);
}

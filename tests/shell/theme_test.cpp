// The theme table, its lookup and list, and the rounded look a theme switches on.
#include "shell/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Captures what print_theme_list writes, using a temporary file because it prints to a FILE. If no
// such file can be made the result is empty, which fails the comparison in the caller.
std::string theme_list_text() {
  std::FILE* file = std::tmpfile();
  if (!file) return "";
  print_theme_list(file);
  std::string text;
  // Besides going back to the start, this is the repositioning C requires between writing to a
  // stream and reading from it. Without it the read would begin at the end.
  std::rewind(file);
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// The variable and the rounded look belong to the whole process, so they are cleared on both sides
// of a test. Clearing beforehand also removes a value inherited from the shell that started the
// run.
class RoundedLookTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PANELKIT_ROUNDED");
    reset_rounded_look();
  }
  void TearDown() override {
    unsetenv("PANELKIT_ROUNDED");
    reset_rounded_look();
  }
};

}  // namespace

TEST(ThemeTable, TwelveRowsInListOrderWithTheirKinds) {
  const char* keys[] = {
      "github-dark", "one-dark", "dracula", "monokai", "tokyo-night", "catppuccin-mocha",
      "nord", "solarized-dark", "gruvbox-dark", "github-light", "catppuccin-latte",
      "solarized-light",
  };
  // This has to be fatal: the loop runs to theme_count() and would index past the twelve keys if
  // the table grew.
  ASSERT_EQ(theme_count(), 12);
  for (int i = 0; i < theme_count(); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_STREQ(theme_at(i).key, keys[i]);
    EXPECT_EQ(theme_at(i).dark, i < 9 ? 1 : 0);  // the last three are the light themes
  }
}

TEST(ThemeTable, HandCheckedColours) {
  // hex values of the published palettes, converted by hand
  struct Case {
    const char* key;
    const char* slot;
    Rgb got;
    Rgb want;
  };
  const Theme& github = *find_theme("github-dark");
  const Theme& nord = *find_theme("nord");
  const Theme& latte = *find_theme("catppuccin-latte");
  const Theme& light = *find_theme("solarized-light");
  // Slot labels count from 1 and the array from 0, so "series 8" is series[7]. Each hex pair is
  // one channel: f7, 78, ba are 247, 120, 186.
  const Case cases[] = {
      {"github-dark", "background", github.background, {13, 17, 23}},     // #0d1117
      {"github-dark", "series 8", github.series[7], {247, 120, 186}},      // #f778ba
      {"nord", "accent", nord.accent, {136, 192, 208}},                    // #88c0d0
      {"nord", "muted", nord.muted, {216, 222, 233}},                      // #d8dee9
      {"catppuccin-latte", "series 1", latte.series[0], {30, 102, 245}},   // #1e66f5
      {"catppuccin-latte", "selection", latte.selection, {204, 208, 218}}, // #ccd0da
      {"solarized-light", "good", light.good, {107, 127, 0}},              // #6b7f00
      {"solarized-light", "foreground", light.foreground, {88, 110, 117}}, // #586e75
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.slot);
    EXPECT_EQ(c.got.red, c.want.red);
    EXPECT_EQ(c.got.green, c.want.green);
    EXPECT_EQ(c.got.blue, c.want.blue);
  }
  EXPECT_STREQ(nord.title, "Nord");
  EXPECT_STREQ(find_theme("catppuccin-mocha")->description,
               "Soothing pastel dark flavour of Catppuccin.");
}

// A theme row states some colours twice, and changing one copy alone breaks the match. Entries 1
// to 3 of the series must equal good, warning and bad.
TEST(ThemeTable, SeriesRepeatsAccentAndStatusColours) {
  for (int i = 0; i < theme_count(); ++i) {
    const Theme& theme = theme_at(i);
    SCOPED_TRACE(theme.key);
    EXPECT_TRUE(theme.series[1] == theme.good);
    EXPECT_TRUE(theme.series[2] == theme.warning);
    EXPECT_TRUE(theme.series[3] == theme.bad);
    // The prefix is 11 characters long with its dash, so it covers both the mocha and the latte
    // row.
    const bool catppuccin = std::strncmp(theme.key, "catppuccin-", 11) == 0;
    // Checks both directions: the Catppuccin rows must have a first series colour that differs
    // from the accent, and the others must repeat it.
    EXPECT_EQ(theme.series[0] == theme.accent, !catppuccin);
  }
}

TEST(FindTheme, ExactAndCaseSensitive) {
  struct Case {
    const char* name;
    int want;  // row index, -1 for none
  };
  const Case cases[] = {
      {"nord", 6},
      {"solarized-light", 11},
      {"Nord", -1},    // wrong case
      {"nord ", -1},   // trailing blank
      {"nor", -1},     // prefix of a key
      {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.name << "'");
    // Compares addresses, not contents: the lookup has to return the row inside the table, and not
    // a copy. The sign is tested first so that theme_at is not called with -1.
    EXPECT_EQ(find_theme(c.name), c.want < 0 ? nullptr : &theme_at(c.want));
  }
  // The explicit length keeps the NUL and the x in the string. A comparison that stopped at the
  // NUL would take this for "nord" and find a row.
  EXPECT_EQ(find_theme(std::string("nord\0x", 6)), nullptr);  // an embedded NUL is part of the name
}

TEST(PrintThemeList, HeadingAndOneLinePerRow) {
  // The exact text fixes the column layout too. Descriptions start in one column, so the 11
  // characters of github-dark are followed by 10 blanks and the 16 of catppuccin-mocha by 5.
  EXPECT_EQ(theme_list_text(),
            "Available themes (--theme <name> or PANELKIT_THEME=<name>):\n"
            "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. (dark)\n"
            "  one-dark             Atom One Dark blue-grey dark theme. (dark)\n"
            "  dracula              Dark purple-grey with candy-bright pink, purple, green and cyan. (dark)\n"
            "  monokai              Sublime-era olive-black with hot pink, lime and orange. (dark)\n"
            "  tokyo-night          Deep blue-black city-night palette with neon blue and violet. (dark)\n"
            "  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)\n"
            "  nord                 Arctic north-bluish polar-night and frost palette. (dark)\n"
            "  solarized-dark       CIELAB-designed low-contrast teal-on-navy classic. (dark)\n"
            "  gruvbox-dark         Warm retro-groove browns, cream, mustard and orange. (dark)\n"
            "  github-light         GitHub Primer light; familiar white and blue-grey. (light)\n"
            "  catppuccin-latte     Pastel light flavour of Catppuccin. (light)\n"
            "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. (light)\n");
}

TEST(CurrentTheme, SetAndCleared) {
  set_current_theme(find_theme("dracula"));
  EXPECT_EQ(current_theme(), find_theme("dracula"));
  // Null is a valid argument and means no theme. It also keeps the choice from leaking into later
  // tests in this process.
  set_current_theme(nullptr);
  EXPECT_EQ(current_theme(), nullptr);
}

TEST_F(RoundedLookTest, ThemeSetsOnlyEnabledShadowAndBackground) {
  // A default-constructed look supplies the expected sizes and factors, so the test keeps holding
  // when those defaults change.
  const RoundedLook initial;
  struct Case {
    const char* key;
    double shadow_strength;
  };
  // One dark and one light theme. 0.45 is also the strength without a theme, so only the 0.18 of
  // the light one shows that the value is really set.
  const Case cases[] = {{"tokyo-night", 0.45}, {"github-light", 0.18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each pass starts from the defaults; otherwise values from the theme before could hide a
    // field that was not set.
    reset_rounded_look();
    const Theme* theme = find_theme(c.key);
    apply_theme_style(theme);
    const RoundedLook& look = rounded_look();
    EXPECT_TRUE(look.enabled);
    EXPECT_TRUE(rounded_active());
    EXPECT_DOUBLE_EQ(look.shadow_strength, c.shadow_strength);
    EXPECT_TRUE(look.background == theme->background);
    EXPECT_DOUBLE_EQ(look.large_corner_factor, initial.large_corner_factor);
    EXPECT_DOUBLE_EQ(look.small_corner_factor, initial.small_corner_factor);
    EXPECT_DOUBLE_EQ(look.inset_factor, initial.inset_factor);
    EXPECT_EQ(look.base_size, initial.base_size);
    EXPECT_EQ(look.edge_width, initial.edge_width);
    EXPECT_EQ(look.shadow_offset, initial.shadow_offset);
    EXPECT_EQ(look.shadow_blur, initial.shadow_blur);
    EXPECT_DOUBLE_EQ(look.lighten_factor, initial.lighten_factor);
    EXPECT_DOUBLE_EQ(look.darken_factor, initial.darken_factor);
  }
  reset_rounded_look();
  EXPECT_FALSE(rounded_look().enabled);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_TRUE(rounded_look().background == (Rgb{13, 17, 23}));
}

TEST_F(RoundedLookTest, NoThemeLeavesItOffWhateverTheVariableSays) {
  // The variable can veto the look but not switch it on: even "1" has no effect while no theme is
  // applied.
  setenv("PANELKIT_ROUNDED", "1", 1);
  apply_theme_style(nullptr);
  EXPECT_FALSE(rounded_look().enabled);
  EXPECT_FALSE(rounded_active());
  EXPECT_DOUBLE_EQ(rounded_look().shadow_strength, 0.45);
}

TEST_F(RoundedLookTest, OnlyExactZeroOrOffVetoesIt) {
  struct Case {
    const char* value;  // nullptr: unset
    bool want_on;
  };
  const Case cases[] = {
      {nullptr, true}, {"0", false}, {"off", false},
      {"OFF", true},   // upper case does not count
      {"00", true},    {"0 ", true}, {"no", true}, {"", true},
  };
  const Theme* nord = find_theme("nord");
  for (const Case& c : cases) {
    // The trace needs some text for the unset case, as a null pointer is no string.
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    reset_rounded_look();
    if (c.value) setenv("PANELKIT_ROUNDED", c.value, 1);
    else unsetenv("PANELKIT_ROUNDED");
    apply_theme_style(nord);
    EXPECT_EQ(rounded_look().enabled, c.want_on);
    EXPECT_EQ(rounded_active(), c.want_on);
    // A vetoed call must leave the background at its default as well, not just the enabled flag.
    if (!c.want_on) {
      EXPECT_TRUE(rounded_look().background == (Rgb{13, 17, 23}));
    }
  }
}

// The theme is applied once, and only the variable changes after that. Since the last check is
// true again without another apply_theme_style, the veto is worked out in rounded_active and does
// not clear the stored setting.
TEST_F(RoundedLookTest, VariableIsReadOnEveryCall) {
  apply_theme_style(find_theme("nord"));
  ASSERT_TRUE(rounded_active());
  setenv("PANELKIT_ROUNDED", "off", 1);
  EXPECT_FALSE(rounded_active());
  setenv("PANELKIT_ROUNDED", "0", 1);
  EXPECT_FALSE(rounded_active());
  unsetenv("PANELKIT_ROUNDED");
  EXPECT_TRUE(rounded_active());
}

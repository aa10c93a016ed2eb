// The suite's built-in colour themes, the chosen one, and the rounded look it switches on.
#include "shell/theme.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// 0xRRGGBB as an Rgb
static constexpr Rgb hex(unsigned long value) {
  // Each shift brings one byte to the bottom and the mask drops the rest: 0x2f81f7 gives 0x2f,
  // 0x81 and 0xf7, that is 47, 129 and 247. Bits above the low 24 are ignored. The casts are
  // explicit because braces reject an implicit narrowing from unsigned long.
  return Rgb{static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
             static_cast<int>(value & 0xff)};
}

// Rows in the order of the theme list. Columns:
//   key, title,
//   description, dark,
//   background, foreground, surface, accent, selection,
//   border, muted, good, warning, bad,
//   {series 1..4,
//    series 5..8}
static const Theme themes[] = {
    {"github-dark", "GitHub Dark",
     "GitHub Primer dark; most-installed VS Code color theme family.", 1,
     hex(0x0d1117), hex(0xe6edf3), hex(0x161b22), hex(0x2f81f7), hex(0x1f6feb),
     hex(0x30363d), hex(0x8b949e), hex(0x3fb950), hex(0xd29922), hex(0xf85149),
     {hex(0x2f81f7), hex(0x3fb950), hex(0xd29922), hex(0xf85149),
      hex(0xbc8cff), hex(0x39c5cf), hex(0xdb6d28), hex(0xf778ba)}},
    {"one-dark", "One Dark",
     "Atom One Dark blue-grey dark theme.", 1,
     hex(0x282c34), hex(0xabb2bf), hex(0x21252b), hex(0x61afef), hex(0x3e4451),
     hex(0x4b5263), hex(0x828997), hex(0x98c379), hex(0xe5c07b), hex(0xe06c75),
     {hex(0x61afef), hex(0x98c379), hex(0xe5c07b), hex(0xe06c75),
      hex(0xc678dd), hex(0x56b6c2), hex(0xd19a66), hex(0xabb2bf)}},
    {"dracula", "Dracula",
     "Dark purple-grey with candy-bright pink, purple, green and cyan.", 1,
     hex(0x282a36), hex(0xf8f8f2), hex(0x343746), hex(0xbd93f9), hex(0x44475a),
     hex(0x44475a), hex(0x6272a4), hex(0x50fa7b), hex(0xf1fa8c), hex(0xff5555),
     {hex(0xbd93f9), hex(0x50fa7b), hex(0xf1fa8c), hex(0xff5555),
      hex(0xff79c6), hex(0x8be9fd), hex(0xffb86c), hex(0xf8f8f2)}},
    {"monokai", "Monokai",
     "Sublime-era olive-black with hot pink, lime and orange.", 1,
     hex(0x272822), hex(0xf8f8f2), hex(0x3e3d31), hex(0x66d9ef), hex(0x49483e),
     hex(0x75715e), hex(0xa59f85), hex(0xa6e22e), hex(0xe6db74), hex(0xf92672),
     {hex(0x66d9ef), hex(0xa6e22e), hex(0xe6db74), hex(0xf92672),
      hex(0xae81ff), hex(0xa1efe4), hex(0xfd971f), hex(0xf8f8f2)}},
    {"tokyo-night", "Tokyo Night",
     "Deep blue-black city-night palette with neon blue and violet.", 1,
     hex(0x1a1b26), hex(0xc0caf5), hex(0x24283b), hex(0x7aa2f7), hex(0x292e42),
     hex(0x3b4261), hex(0x9aa5ce), hex(0x9ece6a), hex(0xe0af68), hex(0xf7768e),
     {hex(0x7aa2f7), hex(0x9ece6a), hex(0xe0af68), hex(0xf7768e),
      hex(0xbb9af7), hex(0x7dcfff), hex(0xff9e64), hex(0x73daca)}},
    {"catppuccin-mocha", "Catppuccin Mocha",
     "Soothing pastel dark flavour of Catppuccin.", 1,
     hex(0x1e1e2e), hex(0xcdd6f4), hex(0x313244), hex(0xcba6f7), hex(0x45475a),
     hex(0x585b70), hex(0xa6adc8), hex(0xa6e3a1), hex(0xf9e2af), hex(0xf38ba8),
     {hex(0x89b4fa), hex(0xa6e3a1), hex(0xf9e2af), hex(0xf38ba8),
      hex(0xcba6f7), hex(0x94e2d5), hex(0xfab387), hex(0xf5c2e7)}},
    {"nord", "Nord",
     "Arctic north-bluish polar-night and frost palette.", 1,
     hex(0x2e3440), hex(0xeceff4), hex(0x3b4252), hex(0x88c0d0), hex(0x434c5e),
     hex(0x4c566a), hex(0xd8dee9), hex(0xa3be8c), hex(0xebcb8b), hex(0xbf616a),
     {hex(0x88c0d0), hex(0xa3be8c), hex(0xebcb8b), hex(0xbf616a),
      hex(0xb48ead), hex(0x8fbcbb), hex(0xd08770), hex(0x81a1c1)}},
    {"solarized-dark", "Solarized Dark",
     "CIELAB-designed low-contrast teal-on-navy classic.", 1,
     hex(0x002b36), hex(0x93a1a1), hex(0x073642), hex(0x268bd2), hex(0x073642),
     hex(0x586e75), hex(0x839496), hex(0x859900), hex(0xb58900), hex(0xdc322f),
     {hex(0x268bd2), hex(0x859900), hex(0xb58900), hex(0xdc322f),
      hex(0x6c71c4), hex(0x2aa198), hex(0xcb4b16), hex(0xd33682)}},
    {"gruvbox-dark", "Gruvbox Dark",
     "Warm retro-groove browns, cream, mustard and orange.", 1,
     hex(0x282828), hex(0xebdbb2), hex(0x3c3836), hex(0x83a598), hex(0x504945),
     hex(0x665c54), hex(0xbdae93), hex(0xb8bb26), hex(0xfabd2f), hex(0xfb4934),
     {hex(0x83a598), hex(0xb8bb26), hex(0xfabd2f), hex(0xfb4934),
      hex(0xd3869b), hex(0x8ec07c), hex(0xfe8019), hex(0xebdbb2)}},
    {"github-light", "GitHub Light",
     "GitHub Primer light; familiar white and blue-grey.", 0,
     hex(0xffffff), hex(0x1f2328), hex(0xf6f8fa), hex(0x0969da), hex(0xddf4ff),
     hex(0xd0d7de), hex(0x59636e), hex(0x1a7f37), hex(0x9a6700), hex(0xcf222e),
     {hex(0x0969da), hex(0x1a7f37), hex(0x9a6700), hex(0xcf222e),
      hex(0x8250df), hex(0x1b7c83), hex(0xbc4c00), hex(0xbf3989)}},
    {"catppuccin-latte", "Catppuccin Latte",
     "Pastel light flavour of Catppuccin.", 0,
     hex(0xeff1f5), hex(0x4c4f69), hex(0xe6e9ef), hex(0x8839ef), hex(0xccd0da),
     hex(0xbcc0cc), hex(0x5c5f77), hex(0x2f8a20), hex(0xdf8e1d), hex(0xd20f39),
     {hex(0x1e66f5), hex(0x2f8a20), hex(0xdf8e1d), hex(0xd20f39),
      hex(0x8839ef), hex(0x179299), hex(0xfe640b), hex(0xea76cb)}},
    {"solarized-light", "Solarized Light",
     "Ink-on-cream Solarized counterpart sharing the accent set.", 0,
     hex(0xfdf6e3), hex(0x586e75), hex(0xeee8d5), hex(0x268bd2), hex(0xeee8d5),
     hex(0x93a1a1), hex(0x657b83), hex(0x6b7f00), hex(0xb58900), hex(0xdc322f),
     {hex(0x268bd2), hex(0x6b7f00), hex(0xb58900), hex(0xdc322f),
      hex(0x6c71c4), hex(0x2aa198), hex(0xcb4b16), hex(0xd33682)}},
};

// Derived from the array, so a row added to the table is counted without a second edit; with the
// present rows it is 12.
static constexpr int table_size = static_cast<int>(sizeof themes / sizeof themes[0]);

// Null means that no theme is chosen. The pointer is borrowed, so what it points to must outlive
// its use here; rows of the table do, being static.
static const Theme* chosen_theme = nullptr;
// Starts with the defaults of RoundedLook, so it is disabled until a theme is applied.
// rounded_look hands out a reference to this one object, so a caller that keeps it sees later
// changes.
static RoundedLook look;

// PANELKIT_ROUNDED switches the look off only with exactly "0" or "off"
static bool rounded_vetoed() {
  const char* value = std::getenv("PANELKIT_ROUNDED");
  // The null test comes first because strcmp needs a real string, and getenv gives null for an
  // unset variable. "OFF", "false" or an empty value do not veto.
  return value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0);
}

// Theme table

int theme_count() { return table_size; }

// The index must lie in 0 to theme_count() - 1; it is used as given. The reference stays valid for
// the whole run.
const Theme& theme_at(int index) { return themes[index]; }

// Searches the table in order by key, not by title: "nord" is found, "Nord" is not. The result
// points into the static table, so it can be kept and handed to set_current_theme.
const Theme* find_theme(const std::string& name) {
  for (const Theme& theme : themes) {
    // With a std::string on the left this compares characters, not addresses.
    if (name == theme.key) return &theme;
  }
  return nullptr;
}

void print_theme_list(std::FILE* stream) {
  std::fputs("Available themes (--theme <name> or PANELKIT_THEME=<name>):\n", stream);
  for (const Theme& theme : themes) {
    // The key is padded to 20 columns so that the descriptions line up; the longest keys now have
    // 16 characters. A key over 20 would not be cut but would push its description to the right.
    std::fprintf(stream, "  %-20s %s (%s)\n", theme.key, theme.description,
                 theme.dark ? "dark" : "light");
  }
}

// The chosen theme

const Theme* current_theme() { return chosen_theme; }

// Only records the choice, and null clears it. The rounded look is left as it was;
// apply_theme_style changes that separately.
void set_current_theme(const Theme* theme) { chosen_theme = theme; }

// The rounded look

const RoundedLook& rounded_look() { return look; }

// The cap is applied last, so it wins over both sizes: with the base size of 16, a font height of
// 12 gives 16, 22 gives 22 and 48 gives 40.
int rounded_base(int font_height) { return std::min(std::max(look.base_size, font_height), 40); }

// Copies what it needs from the theme into the shared look and keeps no pointer to it; the corner,
// inset and edge settings keep their values.
void apply_theme_style(const Theme* theme) {
  // Returning here leaves the look untouched, so passing null after a theme was applied does not
  // switch it off; reset_rounded_look does.
  if (!theme || rounded_vetoed()) return;
  look.enabled = true;
  // Set for both kinds, so that a light theme applied after a dark one replaces 0.45 with its
  // weaker 0.18.
  look.shadow_strength = theme->dark ? 0.45 : 0.18;
  look.background = theme->background;
}

// the variable is read on every call so that it can switch the look off mid-run
bool rounded_active() { return look.enabled && !rounded_vetoed(); }

// Assigns fresh defaults in place, so references from rounded_look stay valid and rounded_active
// turns false. The chosen theme is kept.
void reset_rounded_look() { look = RoundedLook{}; }

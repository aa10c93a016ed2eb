// The suite's twelve colour themes and the rounded, anti-aliased look a theme switches on.
#pragma once
#include <cstdio>
#include <string>

#include "shell/rgb.h"

// key, title, description, dark, ten colour slots, eight series colours
struct Theme {
  const char* key;
  const char* title;
  const char* description;
  unsigned char dark;
  Rgb background, foreground, surface, accent, selection, border, muted, good, warning, bad;
  Rgb series[8];
};

// Theme table
int theme_count();                        // 12
const Theme& theme_at(int index);         // table order
const Theme* find_theme(const std::string& name);  // exact, case-sensitive; none for ""
void print_theme_list(std::FILE* stream);

// The chosen theme, or none (set by the command-line parser)
const Theme* current_theme();
void set_current_theme(const Theme* theme);

// Parameters of the rounded look
struct RoundedLook {
  bool enabled = false;
  double large_corner_factor = 1.1;
  double small_corner_factor = 0.5;
  double inset_factor = 0.9;
  int base_size = 16;
  int edge_width = 1;
  int shadow_offset = 6;
  int shadow_blur = 16;
  double shadow_strength = 0.45;
  double lighten_factor = 0.07;
  double darken_factor = 0.05;
  Rgb background{13, 17, 23};
};

const RoundedLook& rounded_look();
// The size corners and insets scale from: the base size, or a taller font, at most 40.
int rounded_base(int font_height);
void apply_theme_style(const Theme* theme);  // no-op for none or PANELKIT_ROUNDED "0"/"off"
bool rounded_active();                       // enabled and PANELKIT_ROUNDED not "0"/"off" now
void reset_rounded_look();                   // back to the initial values (tests)

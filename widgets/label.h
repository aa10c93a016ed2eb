// Static text: alignment, optional word wrapping, "&" mnemonic marks and a selection highlight.
// A label takes no input.
#pragma once
#include <string>
#include <vector>

#include "shell/rgb.h"
#include "widgets/widget.h"

struct Label {
  Widget base;
  double align_x = 0.0;  // 0 left, 1 right
  double align_y = 0.5;  // 0 top, 1 bottom
  unsigned char wrap = 0;
  unsigned char selectable = 0;
  unsigned char mnemonics = 1;
  int selection_start = -1;  // byte index into text; -1 none
  int selection_end = -1;    // one past the last selected byte; -1 none
  Rgb disabled_rgb{140, 140, 140};
  Rgb selection_rgb{160, 190, 230};

  // Construction
  Label(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y, int width,
        int height);

  // Text and layout
  void set_text(const std::string& s);  // also clears the selection
  std::vector<std::string> layout_lines(const Style& style) const;

  // Drawing
  void draw() const;
};

// Push button: a rounded box with a centred caption; a left click inside, or Return or space
// while focused, runs on_click.
#pragma once
#include <functional>

#include "shell/rgb.h"
#include "widgets/widget.h"

struct Button {
  Widget base;
  unsigned char pressed = 0;  // left button went down here and is not released yet
  Rgb disabled_rgb{140, 140, 140};
  std::function<void()> on_click;  // empty: none

  // Construction
  Button(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y, int width,
         int height);

  // Input: true when consumed
  bool handle_press(int x, int y, int button);
  bool handle_release(int x, int y, int button);
  bool handle_key(unsigned long keysym);

  // Drawing
  void draw() const;
};

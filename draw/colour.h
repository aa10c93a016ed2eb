// Colours: RGB triplets become pixel values through a process-wide cache.
#pragma once
#include <X11/Xlib.h>
#include <cstddef>

#include "shell/rgb.h"

// PANELKIT_NO_CACHE, read once: exactly "1" or "on" switches the colour, font and
// text-width caches off.
bool no_cache();
void reset_no_cache();  // forget the reading so the next use reads the variable again (tests)

// Pixel for the low 8 bits of each channel; the screen's black pixel when allocation fails.
unsigned long alloc_rgb(Display* display, int screen, int red, int green, int blue);
unsigned long alloc_rgb(Display* display, int screen, const Rgb& colour);

// Test seams
std::size_t colour_cache_size();
std::size_t colour_alloc_count();  // XAllocColor calls made by alloc_rgb

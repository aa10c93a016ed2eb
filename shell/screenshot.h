// The self-screenshot: the window's pixels read back from the server and stored as a PNG.
#pragma once
#include <X11/Xlib.h>
#include <string>

// Pixel layout (no X)
// Stores the red, green and blue bytes of `pixel` in rgb[0..2]. Each mask is a run of bits of
// one channel, scaled to 0..255 (one wider than 8 bits read by its top 8, as the server widened
// it); with any mask zero the pixel is read as 0xRRGGBB.
void pixel_to_rgb(unsigned long pixel, unsigned long red_mask, unsigned long green_mask,
                  unsigned long blue_mask, unsigned char* rgb);

// Capture (the caller holds XLockDisplay for the whole call)
// True when the file was written; on false `error` holds the message. `width` and `height`
// are used only when the window's attributes cannot be read.
bool capture_window_png(Display* display, Window window, int width, int height, const std::string& path,
                        std::string& error);

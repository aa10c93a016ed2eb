// The self-screenshot: the program's own picture of its window (its frame drawn into a pixmap),
// or the window's pixels read back from the server, stored as a PNG.
#pragma once
#include <X11/Xlib.h>
#include <functional>
#include <string>
#include <vector>

// Pixel layout (no X)
// Stores the red, green and blue bytes of `pixel` in rgb[0..2]. Each mask is a run of bits of
// one channel, scaled to 0..255 (one wider than 8 bits read by its top 8, as the server widened
// it); with any mask zero the pixel is read as 0xRRGGBB.
void pixel_to_rgb(unsigned long pixel, unsigned long red_mask, unsigned long green_mask,
                  unsigned long blue_mask, unsigned char* rgb);

// Pictures: width x height pixels as red, green, blue bytes, rows top to bottom. A taker
// returns false with `error` holding the message.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};
using PictureTaker = std::function<bool(Picture& picture, std::string& error)>;
// Draws the application's whole frame, the window background included, into `target`: a pixmap
// of the window's depth and of width x height. Runs on the thread that draws the window.
using FrameDrawer = std::function<void(Drawable target, int width, int height)>;

// The window at its current size as the program draws it, whatever covers it, wherever it lies
// and whether it is shown: the frame drawn into a pixmap and read from there. When the server
// refuses the pixmap, the window is read back instead.
bool take_own_picture(Display* display, Window window, const FrameDrawer& draw_frame, Picture& picture,
                      std::string& error);

// Capture: settle, take a picture, retry a solid black one, write the PNG
// True when the file was written; on false `error` holds the message.
bool capture_png(Display* display, const PictureTaker& take, const std::string& path, std::string& error);
// The same with the window read back from the server (the caller holds XLockDisplay for the
// whole call). `width` and `height` are used only when the window's attributes cannot be read.
bool capture_window_png(Display* display, Window window, int width, int height, const std::string& path,
                        std::string& error);

// A tiny program of the suite linked against the installed toolkit: it looks up a theme and
// prints the first line of its usage text. Given a display name it also allocates the
// theme's background colour, so the program needs libX11 through the package's target.
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

#include "draw/colour.h"
#include "shell/options.h"
#include "shell/theme.h"

int main(int argc, char** argv) {
  const Theme* theme = find_theme("nord");
  if (theme == nullptr) {
    std::fprintf(stderr, "consumer: theme nord not found\n");
    return 1;
  }
  std::printf("theme %s: %s (%s)\n", theme->key, theme->title, theme->dark ? "dark" : "light");
  const std::string usage = build_usage("consumer", "", {"value"});
  std::printf("%s", usage.substr(0, usage.find('\n') + 1).c_str());

  if (argc > 1) {
    Display* display = XOpenDisplay(argv[1]);
    if (display == nullptr) {
      std::fprintf(stderr, "consumer: cannot open display %s\n", argv[1]);
      return 1;
    }
    std::printf("background pixel %lu\n", alloc_rgb(display, DefaultScreen(display), theme->background));
    XCloseDisplay(display);
  }
  return 0;
}

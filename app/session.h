// The process-wide objects that start-up creates once and never replaces.
#pragma once
#include <X11/Xlib.h>

#include "draw/style.h"
#include "shell/options.h"

struct Session {
  Display* display = nullptr;
  int screen = 0;
  Window window = 0;
  GC default_gc = nullptr;
  Atom close_atom = 0;
  StyleTable styles;
  AppOptions options;
};

Session& session();

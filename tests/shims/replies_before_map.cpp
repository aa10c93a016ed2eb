// Preloaded into hopmon (LD_PRELOAD), counts the replies Xlib waits for from the return of
// XOpenDisplay to the first XMapWindow, and writes "replies before map: N" to standard error
// at that map: each one is a round trip that a remote display makes start-up wait for.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <dlfcn.h>

#include <cstdio>

namespace {
bool counting = false;
int replies = 0;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" Display* XOpenDisplay(const char* name) {
  static auto real = next<Display* (*)(const char*)>("XOpenDisplay");
  Display* display = real(name);
  counting = true;
  return display;
}

extern "C" Status _XReply(Display* display, xReply* reply, int extra, Bool discard) {
  static auto real = next<Status (*)(Display*, xReply*, int, Bool)>("_XReply");
  if (counting) ++replies;
  return real(display, reply, extra, discard);
}

extern "C" int XMapWindow(Display* display, Window window) {
  static auto real = next<int (*)(Display*, Window)>("XMapWindow");
  if (counting) std::fprintf(stderr, "replies before map: %d\n", replies);
  counting = false;
  return real(display, window);
}

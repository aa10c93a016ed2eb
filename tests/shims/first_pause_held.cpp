// Preloaded into hopmon (LD_PRELOAD), holds the first pause of 300 ms, the screenshot's settle
// pause, until the test has set the scene: it creates $HOLD_PAUSE_DIR/paused, waits until
// $HOLD_PAUSE_DIR/go exists, then pauses as asked. Later pauses are not held. Each event sent
// (the worker's request for the window's picture) creates $HOLD_PAUSE_DIR/asked once it is out.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

void touch(const char* dir, const char* name) {
  int fd = open((std::string(dir) + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
}

}  // namespace

extern "C" int usleep(useconds_t microseconds) {
  static auto real = reinterpret_cast<int (*)(useconds_t)>(dlsym(RTLD_NEXT, "usleep"));
  static std::atomic<bool> held{false};
  const char* dir = std::getenv("HOLD_PAUSE_DIR");
  if (dir && microseconds == 300000 && !held.exchange(true)) {
    touch(dir, "paused");
    const std::string go = std::string(dir) + "/go";
    const timespec step{0, 10000000};
    while (access(go.c_str(), F_OK) != 0) nanosleep(&step, nullptr);
  }
  return real(microseconds);
}

extern "C" Status XSendEvent(Display* display, Window window, Bool propagate, long mask, XEvent* event) {
  static auto real = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(RTLD_NEXT, "XSendEvent"));
  const Status sent = real(display, window, propagate, mask, event);
  XFlush(display);
  if (const char* dir = std::getenv("HOLD_PAUSE_DIR")) touch(dir, "asked");
  return sent;
}

// Preloaded into hopmon (LD_PRELOAD), holds the first pause of 300 ms, the screenshot's settle
// pause, until the test has set the scene: it creates $HOLD_PAUSE_DIR/paused, waits until
// $HOLD_PAUSE_DIR/go exists, then pauses as asked. Later pauses are not held.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

extern "C" int usleep(useconds_t microseconds) {
  static auto real = reinterpret_cast<int (*)(useconds_t)>(dlsym(RTLD_NEXT, "usleep"));
  static std::atomic<bool> held{false};
  const char* dir = std::getenv("HOLD_PAUSE_DIR");
  if (dir && microseconds == 300000 && !held.exchange(true)) {
    const std::string paused = std::string(dir) + "/paused";
    const std::string go = std::string(dir) + "/go";
    int fd = open(paused.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
    const timespec step{0, 10000000};
    while (access(go.c_str(), F_OK) != 0) nanosleep(&step, nullptr);
  }
  return real(microseconds);
}

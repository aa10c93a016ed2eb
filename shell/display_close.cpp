// The close hook: Xlib's extension records give a display local callbacks without asking the
// server (XAddExtension allocates codes on the client), and XESetCloseDisplay is the one that
// XCloseDisplay runs. One record per display carries every forget function registered for it.
#include "shell/display_close.h"

#include <algorithm>
#include <vector>

// last: it defines min and max as macros, which the standard headers must not see
#include <X11/Xlibint.h>

namespace {

struct WatchedDisplay {
  Display* display = nullptr;
  std::vector<ForgetDisplay> forgets;
};

// main thread only, as the caches that register here
std::vector<WatchedDisplay> watched;

WatchedDisplay* find_watched(Display* display) {
  for (WatchedDisplay& entry : watched)
    if (entry.display == display) return &entry;
  return nullptr;
}

int run_forgets(Display* display, XExtCodes*) {
  WatchedDisplay* entry = find_watched(display);
  if (!entry) return 0;
  // taken out first, so that a forget function registering again cannot extend this list
  const std::vector<ForgetDisplay> forgets = std::move(entry->forgets);
  watched.erase(watched.begin() + (entry - watched.data()));
  for (ForgetDisplay forget : forgets) forget(display);
  return 0;
}

bool hook_close(Display* display) {
  XExtCodes* codes = XAddExtension(display);
  if (!codes) return false;
  XESetCloseDisplay(display, codes->extension, run_forgets);
  return true;
}

}  // namespace

void forget_on_close(Display* display, ForgetDisplay forget) {
  if (!display || !forget) return;
  WatchedDisplay* entry = find_watched(display);
  if (!entry) {
    // without a hook the caches keep what they hold, as they did before there was one
    if (!hook_close(display)) return;
    watched.push_back({display, {}});
    entry = &watched.back();
  }
  if (std::find(entry->forgets.begin(), entry->forgets.end(), forget) == entry->forgets.end())
    entry->forgets.push_back(forget);
}

int displays_watched() { return static_cast<int>(watched.size()); }

// gtest before Xlib, whose macros clash with its names
#include <gtest/gtest.h>

#include "support/xwindow.h"

#include "support/process.h"
#include "support/xvfb.h"

#include <X11/Xutil.h>
#include <cstdlib>
#include <thread>

Display* open_test_display() {
  // shared_xvfb sets DISPLAY, which XOpenDisplay(nullptr) then reads; a DISPLAY set beforehand is
  // used as it is.
  if (!std::getenv("DISPLAY")) shared_xvfb();
  return XOpenDisplay(nullptr);
}

namespace {
// Searches depth first, testing each window before its children, so a window that a window manager
// has put inside a frame is found too. The first match ends the search at every level.
Window search(Display* display, Window parent, const std::string& title) {
  Window root_return, parent_return, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found) found = search(display, children[i], title);
  }
  // Xlib allocates the list of children, and each level of the recursion frees its own.
  if (children) XFree(children);
  return found;
}
}  // namespace

Window find_window_by_name(Display* display, const std::string& title, std::chrono::milliseconds timeout) {
  Window found = 0;
  wait_until(timeout, [&] {
    // Each poll walks the tree again from the root, since the window may be created or named only
    // after the wait began.
    found = search(display, DefaultRootWindow(display), title);
    return found != 0;
  });
  return found;
}

bool has_property(Display* display, Window w, const char* name) {
  // True asks only for an existing atom, so the check itself does not create the name on the
  // server.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  int count = 0;
  Atom* atoms = XListProperties(display, w, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || atoms[i] == atom;
  if (atoms) XFree(atoms);
  return found;
}

std::vector<unsigned long> read_pixels(Display* display, Drawable drawable, int x, int y, int w, int h) {
  std::vector<unsigned long> out;
  // The server refuses a rectangle that reaches outside the drawable, and a window must be
  // viewable.
  XImage* image = XGetImage(display, drawable, x, y, w, h, AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(static_cast<size_t>(w) * h);
  // The mask leaves the lower 24 bits, so values compare equal to those of pack_rgb whatever the
  // upper byte holds.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) out.push_back(XGetPixel(image, col, row) & 0xffffff);
  XDestroyImage(image);
  return out;
}

Window map_cover(Display* display, Window window, int x, int y, int w, int h) {
  Window root = DefaultRootWindow(display), child = 0;
  int root_x = 0, root_y = 0;
  // The cover is a child of the root, so its position is needed in root coordinates: (10, 10) in a
  // window at (100, 50) becomes (110, 60).
  XTranslateCoordinates(display, window, root, x, y, &root_x, &root_y, &child);
  XSetWindowAttributes attributes{};
  // Override-redirect keeps a window manager from moving or framing the cover.
  attributes.override_redirect = True;
  attributes.background_pixel = 0xff00ff;
  Window cover = XCreateWindow(display, root, root_x, root_y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                               &attributes);
  XMapRaised(display, cover);
  // XSync waits until the server has handled the requests, so the cover is in place on return.
  XSync(display, False);
  return cover;
}

unsigned long read_pixel(Display* display, Drawable drawable, int x, int y) {
  std::vector<unsigned long> p = read_pixels(display, drawable, x, y, 1, 1);
  // A failed read gives 0, the same value as black.
  return p.empty() ? 0 : p[0];
}

Pixels settled_pixels(Display* display, Window window, int x, int y, int w, int h,
                      const std::function<bool(const Pixels&)>& ready) {
  auto read = [&] { return read_pixels(display, window, x, y, w, h); };
  // This first read is only the baseline, so the result takes at least one pause of 300 ms.
  Pixels before = read(), now;
  EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a frame in progress shows
    now = read();
    // ready is asked only about a picture that has held still. A picture it turns down still
    // becomes the next baseline, so the wait goes on until a later one passes.
    const bool same = now == before && (!ready || ready(now));
    before = now;
    return same;
  })) << "the window did not settle";
  // The expectation does not end the function, so after a timeout the caller gets the last picture
  // read.
  return now;
}

std::string pixel_differences(const Pixels& want, const Pixels& got, int width) {
  if (want.size() != got.size())
    return "pictures of " + std::to_string(want.size()) + " and " + std::to_string(got.size()) + " pixels";
  // The size serves as "none found yet" for first, since no index reaches it.
  std::size_t count = 0, first = want.size();
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i] != got[i]) {
      if (first == want.size()) first = i;
      ++count;
    }
  if (!count) return "";
  const auto w = static_cast<std::size_t>(width);
  // The index is turned back into a position: with rows of 100 pixels, index 250 is (50, 2).
  return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % w) + ", " +
         std::to_string(first / w) + ")";
}

// The X error trap: a failing read-back is reported, not fatal, and errors of earlier
// requests still reach the handler that was in force. The pixmap watch: a refused pixmap is
// kept for its owner, and every other error still reaches that handler.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <vector>

#include "shell/xerror.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

int earlier_errors = 0;
int count_error(Display*, XErrorEvent*) {
  ++earlier_errors;
  return 0;
}

class ErrorTrap : public testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    unmapped = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 20, 20, 0, 0, 0);
    pixmap = XCreatePixmap(display, unmapped, 20, 20, DefaultDepth(display, screen));
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
  Window unmapped = 0;
  Pixmap pixmap = 0;
};

}  // namespace

TEST_F(ErrorTrap, UnviewableWindowReadBackReportsErrorAndCarriesOn) {
  begin_x_error_trap(display);
  XImage* image = XGetImage(display, unmapped, 0, 0, 20, 20, AllPlanes, ZPixmap);
  EXPECT_TRUE(end_x_error_trap(display));
  EXPECT_EQ(image, nullptr);

  // the connection still works, and a good read-back in a new trap reports nothing
  begin_x_error_trap(display);
  image = XGetImage(display, pixmap, 0, 0, 20, 20, AllPlanes, ZPixmap);
  EXPECT_FALSE(end_x_error_trap(display));
  ASSERT_NE(image, nullptr);
  XDestroyImage(image);
}

TEST_F(ErrorTrap, EarlierErrorGoesToPreviousHandler) {
  XErrorHandler original = XSetErrorHandler(count_error);
  earlier_errors = 0;
  XFreePixmap(display, pixmap);
  XFreePixmap(display, pixmap);  // BadPixmap, still unread when the trap begins
  const int depth = DefaultDepth(display, DefaultScreen(display));
  const Pixmap other = XCreatePixmap(display, unmapped, 4, 4, depth);
  begin_x_error_trap(display);
  XImage* image = XGetImage(display, other, 0, 0, 4, 4, AllPlanes, ZPixmap);
  EXPECT_FALSE(end_x_error_trap(display));
  ASSERT_NE(image, nullptr);
  XDestroyImage(image);
  EXPECT_EQ(earlier_errors, 1);

  // the previous handler is back in force after the trap
  XFreePixmap(display, pixmap);
  XSync(display, False);
  EXPECT_EQ(earlier_errors, 2);
  XSetErrorHandler(original);
}

std::vector<Pixmap> refused_pixmaps;
void note_refused(const WatchedPixmap& w) { refused_pixmaps.push_back(w.pixmap); }

// The watch stays installed over the counting handler, so this test comes last.
TEST(PixmapWatch, KeepsErrorsAboutItsPixmapsAndPassesOnTheRest) {
  RefusingXvfb server;
  ASSERT_TRUE(start_refusing_xvfb(server));
  Display* display = XOpenDisplay(server.server.name.c_str());
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  const unsigned depth = static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display)));
  XSetErrorHandler(count_error);
  earlier_errors = 0;
  PixmapWatch watch, other_owner;
  auto watched = [&](PixmapWatch& w, unsigned size) {
    const unsigned long serial = NextRequest(display);
    const Pixmap p = XCreatePixmap(display, root, size, size, depth);
    watch_pixmap(w, 4, display, p, serial);
    return p;
  };
  const Pixmap given = watched(watch, 8);
  XSync(display, False);
  refuse_pixmaps(server);
  const Pixmap refused = watched(watch, 40);
  XCopyArea(display, given, refused, DefaultGC(display, DefaultScreen(display)), 0, 0, 8, 8, 0, 0);
  const Pixmap of_the_other = watched(other_owner, 40);
  XSync(display, False);  // the requests reach the server while it refuses
  allow_pixmaps(server);
  XFreePixmap(display, given);
  XFreePixmap(display, given);  // BadPixmap about a freed pixmap still watched
  const Pixmap unwatched = XCreatePixmap(display, root, 8, 8, depth);
  XFreePixmap(display, unwatched);
  XFreePixmap(display, unwatched);  // not watched: the handler in force hears of it
  XSync(display, False);

  refused_pixmaps.clear();
  take_refused_pixmaps(watch, note_refused);
  EXPECT_EQ(refused_pixmaps, (std::vector<Pixmap>{refused, refused, given}));  // creation, copy, second free
  refused_pixmaps.clear();
  take_refused_pixmaps(watch, note_refused);
  EXPECT_TRUE(refused_pixmaps.empty());  // taken once
  take_refused_pixmaps(other_owner, note_refused);
  EXPECT_EQ(refused_pixmaps, std::vector<Pixmap>{of_the_other});
  EXPECT_EQ(earlier_errors, 1);
  XCloseDisplay(display);
  stop_refusing_xvfb(server);
}

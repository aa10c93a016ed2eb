// The X error trap: a failing read-back is reported, not fatal, and errors of earlier
// requests still reach the handler that was in force.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include "shell/xerror.h"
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

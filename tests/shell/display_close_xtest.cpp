// The close hook on a private Xvfb: what a cache registers runs once, inside XCloseDisplay,
// for the display that is closed and for no other.
#include <gtest/gtest.h>

#include "shell/display_close.h"

#include <vector>

#include "support/xwindow.h"

namespace {

std::vector<Display*> forgotten_a;
std::vector<Display*> forgotten_b;
bool could_send = false;

void forget_a(Display* display) {
  forgotten_a.push_back(display);
  // the connection still takes requests: a cache may free what it holds on the server
  XNoOp(display);
  could_send = XSync(display, False) != 0;
}
void forget_b(Display* display) { forgotten_b.push_back(display); }

class DisplayClose : public testing::Test {
 protected:
  void SetUp() override {
    forgotten_a.clear();
    forgotten_b.clear();
    could_send = false;
  }
};

}  // namespace

TEST_F(DisplayClose, EachForgetRunsOnceWhenItsDisplayCloses) {
  Display* one = open_test_display();
  Display* two = open_test_display();
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  const int before = displays_watched();
  forget_on_close(one, forget_a);
  forget_on_close(one, forget_a);  // again: still once
  forget_on_close(one, forget_b);
  forget_on_close(two, forget_b);
  EXPECT_EQ(displays_watched(), before + 2);

  XCloseDisplay(one);
  EXPECT_EQ(forgotten_a, std::vector<Display*>{one});
  EXPECT_EQ(forgotten_b, std::vector<Display*>{one});
  EXPECT_TRUE(could_send);
  EXPECT_EQ(displays_watched(), before + 1);

  XCloseDisplay(two);
  EXPECT_EQ(forgotten_a.size(), 1u);
  EXPECT_EQ(forgotten_b, (std::vector<Display*>{one, two}));
  EXPECT_EQ(displays_watched(), before);
}

TEST_F(DisplayClose, AReopenedDisplayStartsUnwatched) {
  // whatever address the next display gets, the first one's registration is gone with it
  Display* first = open_test_display();
  ASSERT_NE(first, nullptr);
  forget_on_close(first, forget_a);
  XCloseDisplay(first);
  Display* second = open_test_display();
  ASSERT_NE(second, nullptr);
  forget_on_close(second, forget_b);
  XCloseDisplay(second);
  EXPECT_EQ(forgotten_a, std::vector<Display*>{first});
  EXPECT_EQ(forgotten_b, std::vector<Display*>{second});
}

TEST_F(DisplayClose, NoDisplayOrNoFunctionRegistersNothing) {
  const int before = displays_watched();
  forget_on_close(nullptr, forget_a);
  Display* display = open_test_display();
  ASSERT_NE(display, nullptr);
  forget_on_close(display, nullptr);
  EXPECT_EQ(displays_watched(), before);
  XCloseDisplay(display);
  EXPECT_TRUE(forgotten_a.empty());
}

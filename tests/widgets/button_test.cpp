// Button input without a display: presses, releases and keys with their consumed results.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "widgets/button.h"


#include "widget_support.h"

namespace {

// A 100x34 button at (10, 20)-(110, 54) on a table without styles.
struct ButtonFixture {
  // Declared before the button, so the table is constructed first and destroyed last while the
  // button holds its address.
  StyleTable table;
  Button button{nullptr, 0, 0, nullptr, &table, 10, 20, 100, 34};
  int clicks = 0;
  ButtonFixture() {
    // The callback captures this, so a copied fixture would still count clicks in the original.
    button.on_click = [this] { ++clicks; };
  }
};

TEST(Button, ConstructorDefaults) {
  StyleTable table;
  Button b(nullptr, 0, 0, nullptr, &table, 5, 6, 70, 30);
  EXPECT_EQ(b.base.class_name, "GtkButton");
  EXPECT_EQ(b.base.text, "Button");
  // The far corner is origin plus size: 5 + 70 = 75 and 6 + 30 = 36.
  EXPECT_EQ(b.base.x1, 75);
  EXPECT_EQ(b.base.y1, 36);
  EXPECT_EQ(b.pressed, 0);
  EXPECT_EQ(b.base.focused, 0);
  EXPECT_EQ(b.disabled_rgb, (Rgb{140, 140, 140}));
  EXPECT_FALSE(b.on_click);
  RoundedMode themed;  // the button has no theme colours
  Button t(nullptr, 0, 0, nullptr, &table, 5, 6, 70, 30);
  EXPECT_EQ(t.disabled_rgb, (Rgb{140, 140, 140}));
}

TEST(Button, PressAndReleaseMakeAClickOnlyInside) {
  struct Point { int x, y, button; };
  struct Case {
    const char* name;
    Point press, release;
    bool press_consumed, release_consumed;
    int clicks;
    unsigned char focused;
  };
  // A release outside is still consumed when the press was taken, but makes no click. Focus comes
  // with the press and stays, whatever the release does.
  const Case cases[] = {
      {"in, in", {50, 30, 1}, {60, 40, 1}, true, true, 1, 1},
      {"edges count as inside", {10, 20, 1}, {110, 54, 1}, true, true, 1, 1},
      {"in, out", {50, 30, 1}, {200, 40, 1}, true, true, 0, 1},
      {"out, in", {5, 30, 1}, {50, 30, 1}, false, false, 0, 0},
      {"button 3", {50, 30, 3}, {50, 30, 3}, false, false, 0, 0},
      {"release with button 2", {50, 30, 1}, {50, 30, 2}, true, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonFixture f;
    EXPECT_EQ(f.button.handle_press(c.press.x, c.press.y, c.press.button), c.press_consumed);
    EXPECT_EQ(f.button.handle_release(c.release.x, c.release.y, c.release.button), c.release_consumed);
    EXPECT_EQ(f.clicks, c.clicks);
    EXPECT_EQ(f.button.base.focused, c.focused);
    // Only a button 1 release ends a press. In the last row the press is taken and button 2 is
    // released, so pressed stays 1; in the "button 3" row no press was taken, so it is 0.
    EXPECT_EQ(f.button.pressed, c.press_consumed && c.release.button != 1 ? 1 : 0);
  }
}

TEST(Button, DisabledOrInvisibleIgnoresPresses) {
  ButtonFixture f;
  f.button.base.enabled = 0;
  EXPECT_FALSE(f.button.handle_press(50, 30, 1));
  // With no press taken before it, the release has nothing to end and is refused.
  EXPECT_FALSE(f.button.handle_release(50, 30, 1));
  // Enabled again, so that visible alone can be the reason for the next refusal.
  f.button.base.enabled = 1;
  f.button.base.visible = 0;
  EXPECT_FALSE(f.button.handle_press(50, 30, 1));
  EXPECT_EQ(f.clicks, 0);
  EXPECT_EQ(f.button.base.focused, 0);
}

TEST(Button, ReleaseAfterStateChangesMidPress) {
  ButtonFixture f;
  ASSERT_TRUE(f.button.handle_press(50, 30, 1));
  f.button.base.enabled = 0;  // the release does not look at enabled
  EXPECT_TRUE(f.button.handle_release(50, 30, 1));
  EXPECT_EQ(f.clicks, 1);

  EXPECT_FALSE(f.button.handle_press(50, 30, 1));  // disabled now
  f.button.base.enabled = 1;
  ASSERT_TRUE(f.button.handle_press(50, 30, 1));
  f.button.base.visible = 0;  // hidden while held: the release only clears pressed
  EXPECT_TRUE(f.button.handle_release(50, 30, 1));
  EXPECT_EQ(f.button.pressed, 0);
  EXPECT_EQ(f.clicks, 1);
}

TEST(Button, KeysActivateAFocusedEnabledButton) {
  struct Case {
    const char* name;
    unsigned char focused, enabled;
    unsigned long keysym;
    bool with_on_click;
    bool consumed;
    int clicks;
  };
  // Activation is consumed even without a callback, so handle_key must not call an empty on_click.
  // Keypad Enter is not an activation key here, unlike in the text entry.
  const Case cases[] = {
      {"Return", 1, 1, 65293, true, true, 1},
      {"space", 1, 1, 32, true, true, 1},
      {"space, no on_click", 1, 1, 32, false, true, 0},
      {"keypad Enter", 1, 1, 65421, true, false, 0},
      {"letter a", 1, 1, 'a', true, false, 0},
      {"unfocused", 0, 1, 65293, true, false, 0},
      {"disabled", 1, 0, 32, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonFixture f;
    f.button.base.focused = c.focused;
    f.button.base.enabled = c.enabled;
    if (!c.with_on_click) f.button.on_click = nullptr;
    EXPECT_EQ(f.button.handle_key(c.keysym), c.consumed);
    EXPECT_EQ(f.clicks, c.clicks);
  }
}

TEST(Button, RoundedCornersAreOutside) {
  RoundedMode rounded;
  ButtonFixture f;  // 100x34: corner radius 8
  struct Case { int dx, dy; bool consumed; };
  // The expected values fit a circle of radius 8 centred 8 pixels in from both edges: (2, 2) has
  // 36 + 36 = 72, above 64 and outside; (3, 3) has 25 + 25 = 50 and is inside; (8, 0) has exactly
  // 64 and counts as inside. The last two rows mirror this at the far corner.
  const Case cases[] = {{0, 0, false}, {2, 2, false}, {3, 3, true}, {8, 0, true}, {99, 33, false}, {97, 31, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x0 + " << c.dx << ", y0 + " << c.dy);
    EXPECT_EQ(f.button.handle_press(f.button.base.x0 + c.dx, f.button.base.y0 + c.dy, 1), c.consumed);
    // Ends a press that was taken, so the next row starts unpressed; (0, 0) lies outside the
    // button.
    f.button.handle_release(0, 0, 1);
  }
}

}  // namespace

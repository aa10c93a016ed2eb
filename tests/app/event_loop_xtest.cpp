// The input dispatch in-process on a private Xvfb: where presses leave the keyboard focus and
// which widget the keys then go to.
#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/watch.h"
#include "support/xwindow.h"

namespace {

// Input as the event loop hands it to the dispatch: a press and release at one point, and keys.
bool dispatch_pointer(int type, int x, int y, int button) {
  XEvent e{};
  e.type = type;
  e.xbutton.display = session().display;
  e.xbutton.window = session().window;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = static_cast<unsigned>(button);
  return dispatch_input(e);
}

void click(int x, int y, int button = 1) {
  dispatch_pointer(ButtonPress, x, y, button);
  dispatch_pointer(ButtonRelease, x, y, button);
}

void type_keys(const std::vector<KeySym>& keys) {
  for (KeySym key : keys) {
    XEvent e{};
    e.type = KeyPress;
    e.xkey.display = session().display;
    e.xkey.window = session().window;
    e.xkey.keycode = XKeysymToKeycode(session().display, key);
    ASSERT_NE(e.xkey.keycode, 0u);
    dispatch_input(e);
  }
}

// Which of the widgets that take keys hold the focus, in the dispatch's key order.
std::string focus_holders() {
  MainWindow& w = main_window();
  const std::pair<const char*, const Widget*> widgets[] = {
      {"refresh", &w.refresh_button->base}, {"stop", &w.stop_button->base},
      {"example", &w.example_button->base}, {"selftest", &w.selftest_button->base},
      {"entry", &w.host_entry->base},       {"graph", &w.graph->base},
      {"table", &w.host_table->base}};
  std::string holders;
  for (const auto& [name, widget] : widgets)
    if (widget->focused) holders += holders.empty() ? name : std::string(" ") + name;
  return holders;
}

// A left click as the event loop handles it: dispatched, then one frame.
void click_and_redraw(int x, int y) {
  click(x, y);
  redraw_frame();
}

std::vector<unsigned long> window_pixels() {
  XSync(session().display, False);
  return read_pixels(session().display, session().window, 0, 0, 960, 680);
}

int differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// the same fresh start
class MainWindowFocus : public MainWindowTest {
 protected:
  // Stop clicked with the entry focused first leaves the frame of a Stop clicked straight away:
  // nothing of the entry's focus ring stays once the focus has left it.
  void expect_no_ring_after_focus_left(const char* theme) {
    open_window(theme);
    click_and_redraw(527, 562);  // Stop, with no watch running
    const std::vector<unsigned long> never_focused = window_pixels();
    ASSERT_FALSE(never_focused.empty());
    click_and_redraw(360, 562);  // into the entry, after its text
    ASSERT_EQ(main_window().host_entry->base.focused, 1);
    EXPECT_GT(differing(never_focused, window_pixels()), 0) << "the entry shows no focus";
    click_and_redraw(527, 562);
    ASSERT_EQ(main_window().host_entry->base.focused, 0);
    EXPECT_EQ(differing(never_focused, window_pixels()), 0);
  }
};

TEST_F(MainWindowFocus, NoRingStaysOnTheEntryInThePlainLook) { expect_no_ring_after_focus_left(nullptr); }
TEST_F(MainWindowFocus, NoRingStaysOnTheEntryInADarkTheme) { expect_no_ring_after_focus_left("nord"); }
TEST_F(MainWindowFocus, NoRingStaysOnTheEntryInALightTheme) {
  expect_no_ring_after_focus_left("github-light");
}
TEST_F(MainWindowFocus, NoRingStaysOnTheEntryWithTheRoundedLookOff) {
  setenv("PANELKIT_ROUNDED", "0", 1);
  expect_no_ring_after_focus_left("nord");
}

TEST_F(MainWindowFocus, KeysGoToTheWidgetPressedLast) {
  open_window(nullptr);
  TextEntry& entry = *main_window().host_entry;
  click(675, 562);  // Show example data
  EXPECT_EQ(focus_holders(), "example");
  ASSERT_EQ(entry.base.text, "127.0.0.1 example.com");
  const long frames = frame_count();

  // into the entry, after its text: the blank is the entry's, not the button's
  click(360, 562);
  EXPECT_EQ(focus_holders(), "entry");
  type_keys({XK_space, XK_1, XK_space, XK_2});
  EXPECT_EQ(entry.base.text, "127.0.0.1 example.com 1 2");
  EXPECT_EQ(frame_count(), frames) << "the example data was loaded again";

  // the wheel over the graph zooms it without taking the keys from the entry
  click(400, 150, 4);
  type_keys({XK_space});
  EXPECT_EQ(entry.base.text, "127.0.0.1 example.com 1 2 ");

  // a left press on the graph takes the focus from the entry; one on a label moves nothing
  click(400, 150);
  EXPECT_EQ(focus_holders(), "graph");
  click(100, 20);
  EXPECT_EQ(focus_holders(), "graph");
  type_keys({XK_space});
  EXPECT_EQ(entry.base.text, "127.0.0.1 example.com 1 2 ");

  // a press on a button takes it back (released off the button, so that nothing runs)
  dispatch_pointer(ButtonPress, 435, 562, 1);
  dispatch_pointer(ButtonRelease, 100, 20, 1);
  EXPECT_EQ(focus_holders(), "refresh");
}

}  // namespace

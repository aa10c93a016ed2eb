// The main window opened in-process as start-up opens it, and a fixture that gives every test
// the process state a fresh process starts with. For the in-process window tests of this folder.
#pragma once
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/stats.h"
#include "app/watch.h"
#include "shell/theme.h"
#include "support/process.h"
#include "support/xvfb.h"

// Opens the main window as start-up does for the session's options, builds and wires it without
// the first watch, and waits until it shows.
inline void open_built_window() {
  ASSERT_EQ(open_main_window(), 0);
  build_main_window();
  wire_buttons();
  Session& s = session();
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] {
    XWindowAttributes a;
    XSync(s.display, False);
    return XGetWindowAttributes(s.display, s.window, &a) && a.map_state == IsViewable;
  }));
}

// The same in the theme (null: none).
inline void open_window(const char* theme) {
  shared_xvfb();
  if (theme) {
    session().options.theme = find_theme(theme);
    set_current_theme(session().options.theme);
    apply_theme_style(session().options.theme);
  }
  open_built_window();
}

// Each test starts as a fresh process would: no theme, no rounded look, no window, no styles and
// no monitoring data left by the test before it.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override { reset_process_state(); }
  void TearDown() override {
    if (session().display) XCloseDisplay(session().display);
    reset_process_state();
  }
  static void reset_process_state() {
    unsetenv("PANELKIT_ROUNDED");
    set_current_theme(nullptr);
    reset_rounded_look();
    main_window() = MainWindow{};
    session() = Session{};
    monitor_state() = MonitorState{};
  }
};

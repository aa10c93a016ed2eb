// hopmon under a window manager, each on a server of its own: what a manager finds on the window
// when it is asked to map it and what the window asks of it once mapped, and full screen under
// openbox and awesome.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "support/hopmon.h"
#include "support/launch.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

using std::chrono::seconds;

struct OwnServer {
  Xvfb server;
  ~OwnServer() { stop_xvfb(server); }
};

struct OwnWindowManager {
  Child child;
  ~OwnWindowManager() {
    if (!child_running(child)) return;
    kill_child(child, SIGTERM);
    wait_child(child, seconds(5));
  }
};

// The one 32-bit value of a property, or -1.
long single_long(Display* display, Window w, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      actual == type && format == 32 && count == 1)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

// Acting as the window manager, the test holds hopmon's map request and reads what the window
// carries at that moment: all of it must be there before the window is shown.
TEST(WindowManager, MapRequestFindsTheWindowsIdentity) {
  struct Case {
    std::vector<std::string> args;
    int x, y, width, height;
    bool fullscreen;
  };
  const Case cases[] = {
      {{}, 20, 20, 960, 680, false},
      {{"--fullscreen"}, 0, 0, 1278, 1022, true},  // the server is 1280x1024
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullscreen ? "--fullscreen" : "default");
    OwnServer own;
    ASSERT_TRUE(start_xvfb(own.server));
    HopmonRun run;
    run.display = XOpenDisplay(own.server.name.c_str());
    ASSERT_NE(run.display, nullptr);
    Display* d = run.display;
    XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
    XSync(d, False);
    Launch launch;
    launch.args = c.args;
    launch.display_name = own.server.name;
    launch.wait_for_window = false;
    ASSERT_TRUE(start_hopmon_with(run, launch));
    ASSERT_TRUE(wait_until(std::chrono::milliseconds(20000), [&] {
      while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == MapRequest) run.window = event.xmaprequest.window;
      }
      return run.window != 0;
    }));

    XClassHint class_hint{};
    ASSERT_TRUE(XGetClassHint(d, run.window, &class_hint));
    EXPECT_STREQ(class_hint.res_name, "hopmon");
    EXPECT_STREQ(class_hint.res_class, "Hopmon");
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);

    XTextProperty machine{};
    ASSERT_TRUE(XGetWMClientMachine(d, run.window, &machine));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host_name());
    XFree(machine.value);
    EXPECT_EQ(single_long(d, run.window, "_NET_WM_PID", XA_CARDINAL), run.child.pid);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, run.window, &hints, &supplied));
    EXPECT_EQ(hints.flags & (PPosition | PSize), PPosition | PSize);
    EXPECT_EQ(hints.x, c.x);
    EXPECT_EQ(hints.y, c.y);
    EXPECT_EQ(hints.width, c.width);
    EXPECT_EQ(hints.height, c.height);

    if (c.fullscreen)
      EXPECT_EQ(single_long(d, run.window, "_NET_WM_STATE", XA_ATOM),
                static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)));
    else
      EXPECT_FALSE(has_property(d, run.window, "_NET_WM_STATE"));

    // mapped, hidden and mapped again: the state is asked for once, after the first map, as the
    // message a mapped window sends to the root (taken off and put back)
    XMapWindow(d, run.window);
    XUnmapWindow(d, run.window);
    XMapWindow(d, run.window);
    XSync(d, False);
    EXPECT_EQ(close_hopmon(run), 0);
    XSync(d, False);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    std::vector<std::string> asked;
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      const XClientMessageEvent& m = event.xclient;
      if (event.type != ClientMessage || m.message_type != state) continue;
      EXPECT_EQ(m.window, run.window);
      EXPECT_EQ(m.format, 32);
      const Atom property = static_cast<Atom>(m.data.l[1]);
      char* name = property ? XGetAtomName(d, property) : nullptr;
      asked.push_back(std::to_string(m.data.l[0]) + " " + (name ? name : "None") + " " +
                      std::to_string(m.data.l[2]) + " " + std::to_string(m.data.l[3]));
      if (name) XFree(name);
    }
    // action (0 remove, 1 add), first property, second property, source (1 an application)
    const std::vector<std::string> want_fullscreen = {"0 _NET_WM_STATE_FULLSCREEN 0 1",
                                                      "1 _NET_WM_STATE_FULLSCREEN 0 1"};
    EXPECT_EQ(asked, c.fullscreen ? want_fullscreen : std::vector<std::string>{});
    XCloseDisplay(d);
  }
}

// A window manager on a server of its own, started with a home of its own so that no
// configuration of the user's applies, and ready once `ready` exists.
struct Manager {
  const char* name;
  std::vector<std::string> (*command)(const std::string& dir, const std::string& ready);
};

// a window mapped before openbox runs its startup command can be left unmanaged
std::vector<std::string> openbox_command(const std::string&, const std::string& ready) {
  return {"openbox", "--startup", "touch " + ready};
}

// awesome's default configuration, with its top bar, and then the ready file
std::vector<std::string> awesome_command(const std::string& dir, const std::string& ready) {
  const std::string rc = dir + "/rc.lua";
  write_file(rc, "dofile(\"/etc/xdg/awesome/rc.lua\")\nio.open(\"" + ready + "\", \"w\"):close()\n");
  return {"awesome", "-c", rc};
}

// On a 1024x600 screen, full screen is the whole screen, undecorated, so that the bottom row of
// the fixed layout (entry and buttons, y 545 to 578) shows. awesome's default configuration
// left the window below its bar at (0, 21), its bottom rows off the screen.
TEST(WindowManager, FullscreenCoversTheScreen) {
  const Manager managers[] = {{"openbox", openbox_command}, {"awesome", awesome_command}};
  for (const Manager& manager : managers) {
    SCOPED_TRACE(manager.name);
    OwnServer own;
    ASSERT_TRUE(start_xvfb(own.server, "1024x600x24"));
    Display* d = XOpenDisplay(own.server.name.c_str());
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    const std::string dir = make_temp_dir(manager.name);
    const std::string ready = dir + "/ready";
    OwnWindowManager wm;
    const std::vector<std::string> env = {"DISPLAY=" + own.server.name, "HOME=" + dir};
    ASSERT_TRUE(spawn_child(wm.child, manager.command(dir, ready), env, dir));
    ASSERT_TRUE(wait_until(std::chrono::milliseconds(20000), [&] { return access(ready.c_str(), F_OK) == 0; }))
        << read_file(wm.child.err_path);

    HopmonRun run;
    run.display = d;
    Launch launch;
    launch.args = {"--fullscreen"};
    launch.display_name = own.server.name;
    ASSERT_TRUE(start_hopmon_with(run, launch));
    XWindowAttributes shown{};
    int x = -1, y = -1;
    const bool covers = wait_until(std::chrono::milliseconds(20000), [&] {
      Window child = 0;
      if (!XGetWindowAttributes(d, run.window, &shown) ||
          !XTranslateCoordinates(d, run.window, root, 0, 0, &x, &y, &child))
        return false;
      return shown.map_state == IsViewable && x == 0 && y == 0 && shown.width == 1024 && shown.height == 600;
    });
    // (an unmapped window cannot be read back below)
    ASSERT_TRUE(covers) << x << "," << y << " " << shown.width << "x" << shown.height << " map state "
                        << shown.map_state;
    EXPECT_EQ(shown.border_width, 0);

    // what the screen shows of the bottom row is the window's own drawing of it
    const int top = 545, rows = 34;
    std::vector<unsigned long> drawn;
    EXPECT_TRUE(wait_until(std::chrono::milliseconds(20000), [&] {
      drawn = read_pixels(d, run.window, 0, top, 1024, rows);
      return std::set<unsigned long>(drawn.begin(), drawn.end()).size() > 2 &&
             read_pixels(d, root, 0, top, 1024, rows) == drawn;
    }));
    EXPECT_EQ(close_hopmon(run), 0);
    XCloseDisplay(d);
  }
}

}  // namespace

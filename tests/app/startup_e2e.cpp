// Start-up of the real binary: display errors, the window's title, geometry, background,
// event mask and close protocol, on the test's private Xvfb.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <sstream>

#include "support/hopmon.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

// Fields start at -1, so a line missing from the tool's output leaves a value that no expected
// geometry contains.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

// Position and size as xwininfo reports them.
Geometry xwininfo_geometry(const std::string& window_id) {
  std::string out = run_capture({"xwininfo", "-id", window_id}, {"DISPLAY=" + shared_xvfb().name});
  Geometry g;
  std::istringstream lines(out);
  std::string line;
  // Works on whatever `line` holds at the time of the call and leaves the field alone when the key
  // is absent. stoi skips the blanks after the key, so "  Width: 960" gives 960. The search minds
  // case, which keeps "Border width:" from matching "Width:".
  auto value = [&](const std::string& key, int& field) {
    std::size_t at = line.find(key);
    if (at != std::string::npos) field = std::stoi(line.substr(at + key.size()));
  };
  while (std::getline(lines, line)) {
    value("Absolute upper-left X:", g.x);
    value("Absolute upper-left Y:", g.y);
    value("Width:", g.width);
    value("Height:", g.height);
  }
  return g;
}

// Decimal is the form xdotool prints, so the same text serves as an -id argument and as the
// expected result of a search.
std::string id_text(Window w) { return std::to_string(static_cast<unsigned long>(w)); }

// xprop's report of the window's properties `names`, in its own words.
std::string xprop(Window w, const std::vector<std::string>& names) {
  // The property names come last, and xprop reports them in the order given, which the comparisons
  // of whole output rely on.
  std::vector<std::string> argv = {"xprop", "-id", id_text(w)};
  argv.insert(argv.end(), names.begin(), names.end());
  return run_capture(argv, {"DISPLAY=" + shared_xvfb().name});
}

std::string xdotool_search(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool", "search"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_capture(argv, {"DISPLAY=" + shared_xvfb().name});
}

TEST(Startup, NoDisplayGivesOneLineAndStatusOne) {
  // One empty name and one that names a display; the second case needs that no server answers at
  // :97.
  for (const char* display : {"DISPLAY=", "DISPLAY=:97"}) {
    SCOPED_TRACE(display);
    std::string dir = make_temp_dir("nodisplay");
    Child child;
    // A leak report would go to standard error, which is compared whole below, so leak detection
    // is off.
    ASSERT_TRUE(spawn_child(child, {HOPMON_BINARY}, {display, "ASAN_OPTIONS=detect_leaks=0"}, dir));
    ASSERT_TRUE(wait_child(child, std::chrono::seconds(20)));
    EXPECT_EQ(exit_code(child), 1);
    EXPECT_EQ(read_file(child.err_path), "hopmon: cannot open display\n");
    EXPECT_EQ(read_file(child.out_path), "");
  }
}

TEST(Startup, ShellOutcomesEndTheRunWithoutAWindow) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_prefix, err_prefix;
  };
  const Case cases[] = {
      {{"--version"}, 0, "hopmon 1.0.0\n", ""},
      {{"--help"}, 0, "usage: hopmon [common options] [app options]\n", ""},
      {{"--theme"}, 0, "Available themes (--theme <name> or PANELKIT_THEME=<name>):\n", ""},
      {{"--bogus", "--help"}, 2, "", "error: unknown option --bogus\nusage: hopmon"},
      {{"--theme", "NORD"}, 2, "", "error: unknown theme 'NORD'\nAvailable themes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string dir = make_temp_dir("outcome");
    std::vector<std::string> argv = {HOPMON_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child child;
    // With an empty DISPLAY, opening the display would fail with status 1. The expected 0 and 2
    // therefore also show that these options are settled before any display is opened.
    ASSERT_TRUE(spawn_child(child, argv, {"DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"}, dir));
    ASSERT_TRUE(wait_child(child, std::chrono::seconds(20)));
    EXPECT_EQ(exit_code(child), c.status);
    // rfind from position 0 can match only at the very start, which makes this a starts-with test;
    // an empty prefix matches any text.
    EXPECT_EQ(read_file(child.out_path).rfind(c.out_prefix, 0), 0u) << read_file(child.out_path);
    EXPECT_EQ(read_file(child.err_path).rfind(c.err_prefix, 0), 0u) << read_file(child.err_path);
  }
}

TEST(Startup, DefaultWindowTitleGeometryMaskAndClose) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  Geometry g = xwininfo_geometry(id_text(run.window));
  EXPECT_EQ(g.width, 960);
  EXPECT_EQ(g.height, 680);
  EXPECT_EQ(g.x, 20);
  EXPECT_EQ(g.y, 20);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(run.display, run.window, &attributes));
  // all_event_masks is the union of what all clients have selected on the window, so the test's
  // own connection must not select events on it before this point.
  EXPECT_EQ(attributes.all_event_masks, 163917);
  EXPECT_EQ(attributes.border_width, 1);
  // unthemed: a white background where no widget draws
  EXPECT_EQ(read_pixel(run.display, run.window, 2, 2), 0xffffffUL);

  Atom* protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(run.display, run.window, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], XInternAtom(run.display, "WM_DELETE_WINDOW", False));
  // Xlib allocated the list, and the caller has to free it.
  XFree(protocols);

  // another client message changes nothing
  XEvent other{};
  other.xclient.type = ClientMessage;
  other.xclient.window = run.window;
  // Type and format are those of a close request; only the atom in data.l[0] differs. A program
  // that ended on any WM_PROTOCOLS message would fail here.
  other.xclient.message_type = XInternAtom(run.display, "WM_PROTOCOLS", False);
  other.xclient.format = 32;
  other.xclient.data.l[0] = static_cast<long>(XInternAtom(run.display, "WM_TAKE_FOCUS", False));
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  XSendEvent(run.display, run.window, False, NoEventMask, &other);
  // Makes sure the server has processed the request before the waiting time begins.
  XSync(run.display, False);
  // The wait is expected to run out: the process must still be alive through the whole half
  // second, so a passing run spends that time here.
  EXPECT_FALSE(wait_until(std::chrono::milliseconds(500), [&] { return !child_running(run.child); }));
  // The real close request still has to work after the ignored message.
  EXPECT_EQ(close_hopmon(run), 0);
}

// The size hints repeat the program's own geometry; only full screen asks the window manager
// for a state.
TEST(Startup, GeometryAndFullscreen) {
  struct Case {
    std::vector<std::string> args;
    Geometry want;
    std::string hints;
    std::string state;  // empty: no _NET_WM_STATE at all
  };
  // Full screen overrides the requested 800x600. Its size is the screen less the one-pixel border
  // on both sides: 1280 - 2 = 1278 and 1024 - 2 = 1022.
  const Case cases[] = {
      {{"--geometry", "800x600"},
       {20, 20, 800, 600},
       "WM_NORMAL_HINTS(WM_SIZE_HINTS):\n\t\tprogram specified location: 20, 20\n"
       "\t\tprogram specified size: 800 by 600\n",
       ""},
      // the shared Xvfb is 1280x1024
      {{"--fullscreen", "--geometry", "800x600"},
       {0, 0, 1278, 1022},
       "WM_NORMAL_HINTS(WM_SIZE_HINTS):\n\t\tprogram specified location: 0, 0\n"
       "\t\tprogram specified size: 1278 by 1022\n",
       "_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    HopmonRun run;
    ASSERT_TRUE(start_hopmon(run, c.args));
    Geometry g = xwininfo_geometry(id_text(run.window));
    EXPECT_EQ(g.x, c.want.x);
    EXPECT_EQ(g.y, c.want.y);
    EXPECT_EQ(g.width, c.want.width);
    EXPECT_EQ(g.height, c.want.height);
    // Compared whole, so a further hint, such as a minimum size, would fail the test as well.
    EXPECT_EQ(xprop(run.window, {"WM_NORMAL_HINTS"}), c.hints);
    // xprop prints a message of its own for a property that does not exist, so absence is asked of
    // the server directly.
    if (c.state.empty())
      EXPECT_FALSE(has_property(run.display, run.window, "_NET_WM_STATE"));
    else
      EXPECT_EQ(xprop(run.window, {"_NET_WM_STATE"}), c.state);
    EXPECT_EQ(close_hopmon(run), 0);
  }
}

// What desktops and tools find the window by: its class, its process and its host.
TEST(Startup, WindowIdentityFindsTheWindow) {
  HopmonRun run;
  ASSERT_TRUE(start_hopmon(run, {}));
  const std::string host = host_name();
  ASSERT_NE(host, "");
  // The process id must be that of the started child, and the host name the one this machine
  // reports, since both run on the same machine.
  EXPECT_EQ(xprop(run.window, {"WM_CLASS", "WM_CLIENT_MACHINE", "_NET_WM_PID"}),
            "WM_CLASS(STRING) = \"hopmon\", \"Hopmon\"\nWM_CLIENT_MACHINE(STRING) = \"" + host +
                "\"\n_NET_WM_PID(CARDINAL) = " + std::to_string(run.child.pid) + "\n");
  // xdotool prints one id per line, so the comparison also demands that no second window matches.
  const std::string found = id_text(run.window) + "\n";
  EXPECT_EQ(xdotool_search({"--pid", std::to_string(run.child.pid)}), found);
  // WM_CLASS holds two strings: --classname searches the first, the instance name, and --class the
  // second, the class name.
  EXPECT_EQ(xdotool_search({"--classname", "hopmon"}), found);
  EXPECT_EQ(xdotool_search({"--class", "Hopmon"}), found);
  EXPECT_EQ(close_hopmon(run), 0);
}

// From the display's opening to the window's mapping, start-up waits for its atoms (one round
// trip for all of them) and, with a theme, the background colour: nothing else.
TEST(Startup, WaitsForTheAtomsOnceBeforeMapping) {
  struct Case {
    std::vector<std::string> args;
    const char* want;
  };
  const Case cases[] = {
      {{}, "replies before map: 1\n"},
      {{"--fullscreen"}, "replies before map: 1\n"},
      {{"--theme", "nord"}, "replies before map: 2\n"},  // XAllocColor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no options" : c.args[0]);
    HopmonRun run;
    // the sanitizer runtime cannot come first when another library is preloaded
    ASSERT_TRUE(start_hopmon(run, c.args,
                             {"LD_PRELOAD=" REPLIES_BEFORE_MAP_LIBRARY,
                              "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"}));
    // Polled, so the line may arrive after start_hopmon has returned. Comparing all of standard
    // error also rules out any other output from the program or the preloaded library.
    EXPECT_TRUE(wait_until(std::chrono::seconds(10), [&] { return read_file(run.child.err_path) == c.want; }))
        << read_file(run.child.err_path);
    EXPECT_EQ(close_hopmon(run), 0);
  }
}

TEST(Startup, ThemeColoursTheBackground) {
  HopmonRun run;
  // Larger than the default 960x680 in both directions, so that the point 1100, 750 lies outside
  // the area the default window covers.
  ASSERT_TRUE(start_hopmon(run, {"--theme", "nord", "--geometry", "1200x800"}));
  // beyond the fixed layout only the window background shows
  ASSERT_TRUE(wait_until(std::chrono::seconds(10),
                         [&] { return read_pixel(run.display, run.window, 1100, 750) == 0x2e3440UL; }));
  // The same pixel is white in the run without a theme.
  EXPECT_EQ(read_pixel(run.display, run.window, 2, 2), 0x2e3440UL);
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Startup, UnopenableLogEndsBeforeTheWindowIsShown) {
  HopmonRun run;
  // /dev/null is not a directory, so opening a path below it fails for every user, root included,
  // and needs no prepared file permissions.
  ASSERT_TRUE(start_hopmon(run, {"--logging", "/dev/null/x.csv"}, {}, fast_ping_body, false));
  // The program has to end by itself here; nothing sends it a close request.
  ASSERT_TRUE(wait_child(run.child, std::chrono::seconds(20)));
  EXPECT_EQ(exit_code(run.child), 2);
  EXPECT_EQ(read_file(run.child.err_path), "error: cannot open logging file /dev/null/x.csv: Not a directory\n");
  EXPECT_EQ(find_window_by_name(run.display, "hopmon - tool_frames", std::chrono::milliseconds(200)), 0u);
}

}  // namespace

// What --screenshot captures: the program's picture of its window, the same bytes whether the
// window is covered, reaches past the screen, is not shown or was resized during the settle
// pause, and, for a window wholly on the screen and uncovered, exactly what the window shows.
// Each run has its server of its own; the settle pause is held (a preloaded library) while the
// test sets the scene, so that nothing depends on timing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "shell/png.h"
#include "shell/screenshot.h"
#include "support/launch.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

// uncovered: wholly on the screen, read by the test too; as_placed: left where it was put
enum class Scene { uncovered, as_placed, covered, unmapped, shrunk };

struct ShotCase {
  std::string name;
  std::string screen;             // the server's one screen
  std::vector<std::string> args;  // besides --screenshot
  std::vector<std::string> env;
  Scene scene = Scene::uncovered;
  std::string reference;  // the uncovered run whose PNG this one must equal; empty for none
  std::vector<std::string> server_env;  // the server's environment besides ours
  std::string status_and_error;  // when the capture must fail: its status and message, as "1: ..."
};

struct ShotResult {
  std::string failure;  // what went wrong before the capture; empty when all went to plan
  int status = -1;
  std::string err;
  std::string png;
  std::string shown;  // the uncovered window read back as a PNG, just before the capture
};

// The shrunk window's size, which keeps the example button; the reference is started at it.
constexpr int shrunk_width = 800;
constexpr int shrunk_height = 600;

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The window's pixels read back from the server, as the capture before the program's own picture
// took them (capture_window_png, its conversion of every depth included): the same bytes as then.
std::string png_of_window(Display* display, Window window, const std::string& path) {
  std::string error;
  return capture_window_png(display, window, 0, 0, path, error) ? read_file(path) : "";
}

// The example data shown, the pointer left on its button; then, while the settle pause is held,
// the scene of the case; then the capture.
void set_scene_and_shoot(const ShotCase& c, const Xvfb& server, const std::string& path_value, ShotResult& r) {
  const std::string hold = make_temp_dir("shothold");
  const std::string path = hold + "/shot.png";
  Launch launch;
  launch.display_name = server.name;
  launch.args = {"--screenshot", path};
  launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
  launch.env = {"PATH=" + path_value, "LD_PRELOAD=" FIRST_PAUSE_HELD_LIBRARY, "HOLD_PAUSE_DIR=" + hold,
                "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
  launch.env.insert(launch.env.end(), c.env.begin(), c.env.end());
  HopmonRun run;
  if (!start_hopmon_with(run, launch)) {
    r.failure = "no window";
    return;
  }
  Window cover = 0;
  int status = -1;
  run_capture({"xdotool", "mousemove", "--window", std::to_string(run.window), "675", "562", "click", "1"},
              {"DISPLAY=" + server.name}, &status);
  if (status != 0 || !wait_for_output(run, "example: ok")) r.failure = "no example data";
  if (r.failure.empty() && !wait_until(std::chrono::seconds(20), [&] { return exists(hold + "/paused"); }))
    r.failure = "no settle pause";
  if (r.failure.empty()) {
    switch (c.scene) {
      case Scene::uncovered: {
        // the frame after the click may still be on its way
        std::string before;
        wait_until(std::chrono::seconds(10), [&] {
          const std::string now = png_of_window(run.display, run.window, hold + "/shown.png");
          const bool settled = now == before;
          before = now;
          return settled;
        });
        r.shown = before;
        break;
      }
      case Scene::as_placed:
        break;
      case Scene::covered: {
        const int screen = DefaultScreen(run.display);
        cover = XCreateSimpleWindow(run.display, RootWindow(run.display, screen), 300, 200, 400, 300, 0, 0,
                                    pack_rgb(200, 0, 0));
        XMapRaised(run.display, cover);
        break;
      }
      case Scene::unmapped:
        XUnmapWindow(run.display, run.window);
        break;
      case Scene::shrunk:
        XResizeWindow(run.display, run.window, shrunk_width, shrunk_height);
        break;
    }
    XSync(run.display, False);
  }
  write_file(hold + "/go", "");
  if (!wait_child(run.child, std::chrono::seconds(60))) r.failure = "did not end";
  r.status = exit_code(run.child);
  r.err = read_file(run.child.err_path);
  r.png = read_file(path);
  if (cover) XDestroyWindow(run.display, cover);
  XCloseDisplay(run.display);
}

// All cases at once, each on a server of its own.
std::map<std::string, ShotResult> shoot_all(const std::vector<ShotCase>& cases) {
  // one fake ping for all: an executable still open for writing while another thread starts a
  // child cannot be run ("Text file busy")
  const std::string path_value = install_fake_ping(make_temp_dir("shotping"), fast_ping_body);
  std::map<std::string, ShotResult> results;
  for (const ShotCase& c : cases) results[c.name];
  std::vector<std::thread> runs;
  for (const ShotCase& c : cases) {
    ShotResult& r = results[c.name];
    runs.emplace_back([&c, &r, &path_value] {
      Xvfb server;
      if (!start_xvfb(server, c.screen, c.server_env)) {
        r.failure = "no Xvfb";
        return;
      }
      set_scene_and_shoot(c, server, path_value, r);
      stop_xvfb(server);
    });
  }
  for (std::thread& t : runs) t.join();
  return results;
}

void expect_written(const ShotCase& c, const ShotResult& r) {
  ASSERT_EQ(r.failure, "");
  if (!c.status_and_error.empty()) {
    EXPECT_EQ(std::to_string(r.status) + ": " + r.err, c.status_and_error);
    EXPECT_TRUE(r.png.empty());
    return;
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // --quiet: no notice, and no error
  ASSERT_FALSE(r.png.empty());
  if (c.scene == Scene::uncovered) {
    EXPECT_TRUE(r.png == r.shown) << "the PNG is not what the window shows";
  }
}

std::vector<ShotCase> uncovered_looks_and_modes() {
  struct Look {
    const char* name;
    std::vector<std::string> args, env;
  };
  const Look looks[] = {
      {"no theme", {}, {"PANELKIT_THEME="}},
      {"dark theme", {"--theme", "nord"}, {}},
      {"light theme", {"--theme", "github-light"}, {}},
      {"not rounded", {"--theme", "nord"}, {"PANELKIT_ROUNDED=0"}},
  };
  std::vector<ShotCase> cases;
  // the depths whose pixels are no 32-bit 0xRRGGBB words, in the dark theme
  for (const char* depth : {"8", "16", "30"}) {
    ShotCase c;
    c.name = std::string("dark theme, depth ") + depth;
    c.screen = std::string("1280x1024x") + depth;
    c.args = {"--theme", "nord", "--quiet"};
    cases.push_back(c);
  }
  for (const Look& look : looks)
    for (const char* mode : {"immediate", "dirty", "retained"}) {
      ShotCase c;
      c.name = std::string(look.name) + ", " + mode;
      c.screen = "1280x1024x24";
      c.args = look.args;
      c.args.insert(c.args.end(), {"--quiet", "--render-mode", mode});
      c.env = look.env;
      cases.push_back(c);
    }
  return cases;
}

TEST(Screenshot, UncoveredWindowOnTheScreenGivesWhatItShows) {
  const std::vector<ShotCase> cases = uncovered_looks_and_modes();
  std::map<std::string, ShotResult> results = shoot_all(cases);
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_written(c, results[c.name]);
  }
}

TEST(Screenshot, CoveredOffTheScreenHiddenOrResizedGivesTheUncoveredPicture) {
  auto shot = [](std::string name, std::string screen, std::vector<std::string> args, Scene scene,
                 std::string reference) {
    ShotCase c;
    c.name = std::move(name);
    c.screen = std::move(screen);
    c.args = {"--theme", "nord", "--quiet"};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.scene = scene;
    c.reference = std::move(reference);
    return c;
  };
  const std::string shrunk = std::to_string(shrunk_width) + "x" + std::to_string(shrunk_height);
  const std::vector<ShotCase> cases = {
      // references: uncovered, wholly on a screen large enough
      shot("immediate", "1280x1024x24", {"--render-mode", "immediate"}, Scene::uncovered, ""),
      shot("dirty", "1280x1024x24", {"--render-mode", "dirty"}, Scene::uncovered, ""),
      shot("retained", "1280x1024x24", {}, Scene::uncovered, ""),
      shot("1260x1004", "1600x1200x24", {"--geometry", "1260x1004"}, Scene::uncovered, ""),
      shot(shrunk, "1280x1024x24", {"--geometry", shrunk}, Scene::uncovered, ""),
      // the same states as the screen does not show them
      shot("covered by another window", "1280x1024x24", {}, Scene::covered, "retained"),
      shot("960x680 on 800x600, immediate", "800x600x24", {"--render-mode", "immediate"}, Scene::as_placed,
           "immediate"),
      shot("960x680 on 800x600, dirty", "800x600x24", {"--render-mode", "dirty"}, Scene::as_placed, "dirty"),
      shot("960x680 on 800x600, retained", "800x600x24", {}, Scene::as_placed, "retained"),
      shot("1260x1004 at 20,20 on 1280x1024", "1280x1024x24", {"--geometry", "1260x1004"}, Scene::as_placed,
           "1260x1004"),
      shot("unmapped", "1280x1024x24", {}, Scene::unmapped, "retained"),
      shot("shrunk during the settle pause", "1280x1024x24", {}, Scene::shrunk, shrunk),
  };
  std::map<std::string, ShotResult> results = shoot_all(cases);
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShotResult& r = results[c.name];
    if (c.reference.empty()) {
      expect_written(c, r);
      continue;
    }
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const ShotResult& reference = results[c.reference];
    ASSERT_FALSE(reference.png.empty());
    EXPECT_TRUE(r.png == reference.png) << "not the picture of the uncovered window, " << r.png.size()
                                        << " bytes beside " << reference.png.size();
  }
}

// A server short of memory refuses the pixmap: the window is read back as it shows, with that
// way's message when it cannot be. (The back buffer, refused the same way, is not kept in the
// immediate mode.)
TEST(Screenshot, RefusedPixmapReadsTheWindowBack) {
  // every pixmap of the window's 960 x 680 pixels of 4 bytes, from the start; the small ones
  // of the shapes are still allocated
  const std::string control = make_temp_dir("shotrefused") + "/refuse";
  write_file(control, std::to_string(960 * 680 * 4));
  const std::vector<std::string> refusing = {"LD_PRELOAD=" PIXMAPS_REFUSED_LIBRARY,
                                             "PIXMAPS_REFUSED_FILE=" + control};
  std::vector<ShotCase> cases(2);
  cases[0].name = "wholly on the screen";
  cases[0].screen = "1280x1024x24";
  cases[1].name = "past the screen's edge";
  cases[1].screen = "800x600x24";
  cases[1].scene = Scene::as_placed;
  cases[1].status_and_error = "1: error: XGetImage failed\n";
  for (ShotCase& c : cases) {
    c.args = {"--theme", "nord", "--quiet", "--render-mode", "immediate"};
    c.server_env = refusing;
  }
  std::map<std::string, ShotResult> results = shoot_all(cases);
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_written(c, results[c.name]);
  }
}

// The worker waits for the main thread's picture, which a probe holds up: the server going away
// ends the run through Xlib (status 1), which must not wait for the worker; a stop signal ends
// it at once (status 0, the shutdown record written), without waiting for the probe.
TEST(Screenshot, PictureHeldUpInAProbeStillLetsTheRunEnd) {
  struct Case {
    const char* name;
    bool stop_signal;  // else the server goes away
    int status;
  };
  const Case cases[] = {{"server lost", false, 1}, {"SIGTERM", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Xvfb server;
    ASSERT_TRUE(start_xvfb(server, "1280x1024x24"));
    const std::string hold = make_temp_dir("shotheld");
    // once told to, the next probe waits until it is released
    const std::string ping = "if [ -f " + hold + "/slow ]; then touch " + hold + "/probing; while [ ! -f " + hold +
                             "/release ]; do sleep 0.05; done; fi\n" + fast_ping_body;
    Launch launch;
    launch.display_name = server.name;
    launch.args = {"--screenshot", hold + "/shot.png", "--logging", hold + "/run.csv"};
    launch.env = {"PATH=" + install_fake_ping(hold, ping), "LD_PRELOAD=" FIRST_PAUSE_HELD_LIBRARY,
                  "HOLD_PAUSE_DIR=" + hold, "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    HopmonRun run;
    ASSERT_TRUE(start_hopmon_with(run, launch));
    XCloseDisplay(run.display);
    EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] { return exists(hold + "/paused"); }));
    write_file(hold + "/slow", "");
    EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] { return exists(hold + "/probing"); }));
    write_file(hold + "/go", "");
    EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] { return exists(hold + "/asked"); }));
    if (c.stop_signal) {
      kill_child(run.child, SIGTERM);
      EXPECT_TRUE(wait_until(std::chrono::seconds(10), [&] { return !child_running(run.child); }))
          << "the stop waited for the probe";
    } else {
      stop_xvfb(server);
    }
    write_file(hold + "/release", "");
    ASSERT_TRUE(wait_child(run.child, std::chrono::seconds(20))) << "still running";
    EXPECT_EQ(exit_code(run.child), c.status) << read_file(run.child.err_path);
    EXPECT_FALSE(exists(hold + "/shot.png"));
    EXPECT_EQ(count_occurrences(read_file(hold + "/run.csv"), ",shutdown,"), 1);
    stop_xvfb(server);
  }
}

}  // namespace

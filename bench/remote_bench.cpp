// hopmon on a remote display: its X connection passes through a loopback proxy that holds each
// direction back by 0, 1 or 5 ms, or makes it a thin link (25 ms and 10 Mbit/s, 5 ms and
// 100 Mbit/s, 50 ms and 2 Mbit/s, 100 ms and 1 Mbit/s each way), while the benchmark moves the
// pointer on a direct connection of its own, 100 motions at 50 per second: over the graph, or
// over the host table, or over the status line, where nothing changes. Per look (nord, plain)
// and way of drawing (the frames as sent; the read-back of every shape, the testing hook, as the
// reference for blending; every frame sent whole, as the reference for sending only what
// changed):
// - behind_s: how long after the last motion the last drawing request reached the server;
// - ms/motion: from the first motion to that moment, per motion;
// - KiB/motion: bytes written to the server during the motions, per motion (for the rounds,
//   per frame: a round's redraw);
// - replies/frame: requests that waited for a reply, per frame of the burst (the frames are
//   counted by the NoExpose of each frame's copy into the back buffer);
// - first_ms: a frame with nothing cached (shapes rasterised, what lies below read back), the
//   median of five after the window shows.
// The program runs in a child process with the event loop of the real program; in the rows
// "label changing" each motion also changes every character of the label beside the entry, so
// that new text lies under the entry's margin in every frame.
// Then the figures over the graph, plain and nord, as sent and sent whole, both measured in this
// run: the bytes per motion and the time behind on each thin link; and the start of the real
// binary over 25 ms + 10 Mbit/s with nothing else on the server: from the exec to the first
// complete frame on the shown window (the one that the first exposure asks for; it ends with the
// copy into the back buffer, so the server's first NoExpose marks it) and the bytes each way
// until then, the median of three starts.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/watch.h"
#include "bench/delay_proxy.h"
#include "bench/quiet_stdout.h"
#include "draw/backbuffer.h"
#include "draw/render_testing.h"
#include "draw/frame_list.h"
#include "draw/tracked_window.h"
#include "shell/theme.h"
#include "support/hopmon.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace {

// Where the pointer moves: over the graph (crosshair and read-out), over the host table, or
// over the status line, where nothing changes; or no motion, and a live watch's rounds.
enum class Over { graph, table, status, rounds };

struct Config {
  const char* theme;  // empty: plain
  bool from_server;   // the reference: every shape read back
  int delay_ms;
  bool changing_label = false;
  int mbit = 0;  // the link's rate each way in Mbit/s; 0: as fast as loopback carries it
  bool whole = false;  // the reference: every frame sent whole
  Over over = Over::graph;
};

constexpr std::int64_t bytes_per_second(int mbit) { return std::int64_t{mbit} * 1'000'000 / 8; }

struct Figures {
  double behind_s = 0, ms_per_motion = 0, kib_per_motion = 0, replies_per_frame = 0, first_ms = 0;
  long frames = 0;
};

struct ChildReport {
  unsigned long window = 0;
  double first_ms = 0;
};

// The event loop, except that each motion first rewrites the label left of the entry.
[[noreturn]] void run_loop_changing_label() {
  Session& s = session();
  std::string text = "Hosts: 0123456789";
  for (;;) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (event.type == MotionNotify) {
      for (char& c : text) c = c == '9' ? '0' : c >= '0' && c < '9' ? static_cast<char>(c + 1) : c;
      main_window().hosts_label->set_text(text);
    }
    handle_event(event);
  }
}

// A frame with the shape cache emptied and the window's copy forgotten, as the first one is;
// the median of five.
double cold_frame_ms() {
  Session& s = session();
  double ms[5];
  for (double& m : ms) {
    clear_shape_cache();
    XEvent exposed{};
    exposed.type = Expose;
    exposed.xexpose.window = s.window;
    exposed.xexpose.width = 1 << 15;
    exposed.xexpose.height = 1 << 15;
    // an exposure now, after the frames drawn so far
    exposed.xexpose.serial = NextRequest(s.display);
    note_window_event(exposed);
    const std::int64_t t0 = steady_ns();
    redraw_frame();
    XSync(s.display, False);
    m = (steady_ns() - t0) / 1e6;
  }
  std::sort(ms, ms + 5);
  return ms[2];
}

// The child: hopmon's window on the proxy, the example data, then the real event loop.
[[noreturn]] void run_child(const Config& c, int display_number, int report_fd) {
  setenv("DISPLAY", ("127.0.0.1:" + std::to_string(display_number)).c_str(), 1);
  const Theme* row = *c.theme ? find_theme(c.theme) : nullptr;
  set_current_theme(row);
  apply_theme_style(row);
  session().options.theme = row;
  set_shape_composite_from_server(c.from_server);
  set_frame_diff(!c.whole);
  if (open_main_window() != 0) _exit(1);
  build_main_window();
  wire_buttons();
  Session& s = session();
  XWindowAttributes a;
  do XGetWindowAttributes(s.display, s.window, &a);
  while (a.map_state != IsViewable);
  ChildReport report{s.window, cold_frame_ms()};
  const int saved = silence_stdout();
  if (c.over == Over::rounds) {
    setenv("PATH", install_fake_ping(make_temp_dir("remote-rounds"), fast_ping_body).c_str(), 1);
    start_watch();
  } else {
    show_example_data();
  }
  if (write(report_fd, &report, sizeof report) != sizeof report) _exit(1);
  close(report_fd);
  if (c.changing_label) run_loop_changing_label();
  // the rounds' report is not measured
  if (c.over != Over::rounds) restore_stdout(saved);
  run_event_loop();
  _exit(0);
}

void wait_quiet(const DelayProxy& proxy, std::int64_t since_ns, std::int64_t quiet_ns) {
  for (;;) {
    const std::int64_t now = steady_ns();
    const std::int64_t last = std::max<std::int64_t>(proxy.last_to_server_ns, since_ns);
    if (now - last >= quiet_ns) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void motions(Display* display, Window window, int count, int start, Over over) {
  auto next = std::chrono::steady_clock::now();
  const int top = over == Over::graph ? 100 : over == Over::table ? 330 : 44;
  const int rows = over == Over::graph ? 150 : over == Over::table ? 180 : 18;
  for (int i = start; i < start + count; ++i) {
    // twenty places, so that the warm-up has seen every read-out text
    const int place = i % 20;
    XWarpPointer(display, None, window, 0, 0, 0, 0, 100 + place * 37, top + (place * 13) % rows);
    XFlush(display);
    next += std::chrono::milliseconds(20);
    if (i + 1 < start + count) std::this_thread::sleep_until(next);
  }
}

bool measure(const Xvfb& server, const Config& c, Figures& f) {
  DelayProxy proxy;
  if (!open_delay_proxy(proxy, server.number, std::chrono::milliseconds(c.delay_ms), bytes_per_second(c.mbit)))
    return false;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    run_child(c, proxy.display_number, pipe_fds[1]);
  }
  close(pipe_fds[1]);
  run_delay_proxy(proxy);
  ChildReport report;
  const bool reported = read(pipe_fds[0], &report, sizeof report) == sizeof report;
  close(pipe_fds[0]);
  Display* display = reported ? XOpenDisplay(server.name.c_str()) : nullptr;
  if (display) {
    if (c.over == Over::rounds) {
      // a few rounds to warm up, then those of five seconds, each redrawn once
      std::this_thread::sleep_for(std::chrono::seconds(3));
      const long frames_before = proxy.no_exposes;
      const std::int64_t written_before = proxy.to_server_bytes;
      std::this_thread::sleep_for(std::chrono::seconds(5));
      f.frames = proxy.no_exposes - frames_before;
      f.kib_per_motion = f.frames ? static_cast<double>(proxy.to_server_bytes - written_before) / 1024 / f.frames : 0;
      f.first_ms = report.first_ms;
      XCloseDisplay(display);
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      stop_delay_proxy(proxy);
      return true;
    }
    // warm: every shape and read-out text seen once, then the window left to settle
    motions(display, report.window, 20, 0, c.over);
    wait_quiet(proxy, steady_ns(), 600'000'000);
    const long replies_before = proxy.replies, frames_before = proxy.no_exposes;
    const std::int64_t written_before = proxy.to_server_bytes;
    const std::int64_t first = steady_ns();
    motions(display, report.window, 100, 0, c.over);
    const std::int64_t last = steady_ns();
    wait_quiet(proxy, last, 600'000'000);
    const std::int64_t done = std::max<std::int64_t>(proxy.last_to_server_ns, last);
    f.frames = proxy.no_exposes - frames_before;
    f.behind_s = (done - last) / 1e9;
    f.ms_per_motion = (done - first) / 1e6 / 100;
    f.kib_per_motion = static_cast<double>(proxy.to_server_bytes - written_before) / 1024 / 100;
    f.replies_per_frame = f.frames ? static_cast<double>(proxy.replies - replies_before) / f.frames : 0;
    f.first_ms = report.first_ms;
    XCloseDisplay(display);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  stop_delay_proxy(proxy);
  return display != nullptr;
}

struct StartFigures {
  double seconds = 0, written_kib = 0, read_kib = 0;
};

// One start of the real binary over the thin link; false when no complete frame came in 60 s.
bool measure_start(const Xvfb& server, const char* theme, StartFigures& f) {
  DelayProxy proxy;
  if (!open_delay_proxy(proxy, server.number, std::chrono::milliseconds(25), bytes_per_second(10))) return false;
  run_delay_proxy(proxy);
  const std::string dir = make_temp_dir("remote");
  // the look from the command line alone, with every other setting at its default
  const std::vector<std::string> env = {"PATH=" + install_fake_ping(dir, fast_ping_body),
                                        "DISPLAY=127.0.0.1:" + std::to_string(proxy.display_number),
                                        "PANELKIT_THEME=", "PANELKIT_RENDER_MODE=", "PANELKIT_ROUNDED=",
                                        "PANELKIT_NO_CACHE="};
  std::vector<std::string> argv = {HOPMON_BINARY};
  if (*theme) argv.insert(argv.end(), {"--theme", theme});
  Child child;
  const std::int64_t exec_ns = steady_ns();
  bool complete = spawn_child(child, argv, env, dir);
  complete = complete && wait_until(std::chrono::seconds(60), [&] { return proxy.first_no_expose_ns != 0; });
  if (complete) {
    f.seconds = (proxy.first_no_expose_ns - exec_ns) / 1e9;
    f.written_kib = static_cast<double>(proxy.to_server_at_first_no_expose) / 1024;
    f.read_kib = static_cast<double>(proxy.to_client_at_first_no_expose) / 1024;
  }
  if (child.pid > 0) {
    kill_child(child, SIGKILL);
    wait_child(child, std::chrono::seconds(10));
  }
  stop_delay_proxy(proxy);
  return complete;
}

// The median of three starts, by time.
bool median_start(const Xvfb& server, const char* theme, StartFigures& f) {
  StartFigures starts[3];
  for (StartFigures& one : starts)
    if (!measure_start(server, theme, one)) return false;
  std::sort(starts, starts + 3, [](const StartFigures& a, const StartFigures& b) { return a.seconds < b.seconds; });
  f = starts[1];
  return true;
}

// One row of the thin-link table: plain, nord and nord over plain, the ratio left out where
// plain's figure is below what the row resolves.
void print_pair(const char* figure, const char* format, double plain, double nord, double resolution) {
  char plain_text[32], nord_text[32], ratio[32] = "-";
  std::snprintf(plain_text, sizeof plain_text, format, plain);
  std::snprintf(nord_text, sizeof nord_text, format, nord);
  if (plain >= resolution) std::snprintf(ratio, sizeof ratio, "%.1fx", nord / plain);
  std::printf("%-52s %10s %10s %11s\n", figure, plain_text, nord_text, ratio);
}

}  // namespace

int main() {
  Xvfb server;
  if (!start_xvfb(server)) {
    std::fprintf(stderr, "remote_bench: no Xvfb\n");
    return 1;
  }
  int failures = 0;
  // the starts first, while nothing else has used the server
  StartFigures plain_start, nord_start;
  const bool started = median_start(server, "", plain_start) && median_start(server, "nord", nord_start);
  if (!started) ++failures;

  std::printf("%-8s %-30s %-16s %8s %10s %11s %14s %7s %9s\n", "look", "blending", "link", "behind_s",
              "ms/motion", "KiB/motion", "replies/frame", "frames", "first_ms");
  // Config: look, read-back, delay, label changing, rate, sent whole, where the pointer moves
  const Config configs[] = {
      {"nord", false, 0, true}, {"nord", false, 1, true}, {"nord", false, 5, true},
      {"nord", false, 0}, {"nord", true, 0}, {"", false, 0}, {"", true, 0},
      {"nord", false, 1}, {"nord", true, 1}, {"", false, 1}, {"", true, 1},
      {"nord", false, 5}, {"nord", true, 5}, {"", false, 5}, {"", true, 5},
      {"", false, 0, false, 0, true}, {"nord", false, 0, false, 0, true},
      {"", false, 0, false, 0, false, Over::table}, {"nord", false, 0, false, 0, false, Over::table},
      {"", false, 0, false, 0, true, Over::table}, {"nord", false, 0, false, 0, true, Over::table},
      {"", false, 0, false, 0, false, Over::status}, {"nord", false, 0, false, 0, false, Over::status},
      {"", false, 0, false, 0, true, Over::status}, {"nord", false, 0, false, 0, true, Over::status},
      {"", false, 0, false, 0, false, Over::rounds}, {"nord", false, 0, false, 0, false, Over::rounds},
      {"", false, 0, false, 0, true, Over::rounds}, {"nord", false, 0, false, 0, true, Over::rounds},
      {"", false, 25, false, 10}, {"nord", false, 25, false, 10},
      {"", false, 25, false, 10, true}, {"nord", false, 25, false, 10, true},
      {"", false, 5, false, 100}, {"nord", false, 5, false, 100},
      {"", false, 5, false, 100, true}, {"nord", false, 5, false, 100, true},
      {"", false, 50, false, 2}, {"nord", false, 50, false, 2},
      {"", false, 50, false, 2, true}, {"nord", false, 50, false, 2, true},
      {"", false, 100, false, 1}, {"nord", false, 100, false, 1},
      {"", false, 100, false, 1, true}, {"nord", false, 100, false, 1, true},
  };
  // the graph's rows that the summary takes: [sent whole][look][link], look 0 plain, 1 nord;
  // links as in `links`
  struct Link {
    int delay_ms, mbit;
    const char* name;
  };
  const Link links[] = {{0, 0, "loopback"},
                        {25, 10, "25 ms + 10 Mbit/s"},
                        {5, 100, "5 ms + 100 Mbit/s"},
                        {50, 2, "50 ms + 2 Mbit/s"},
                        {100, 1, "100 ms + 1 Mbit/s"}};
  constexpr int link_count = sizeof links / sizeof links[0];
  Figures thin[2][2][link_count];
  bool thin_measured[2][2][link_count] = {};
  for (const Config& c : configs) {
    Figures f;
    if (!measure(server, c, f)) {
      ++failures;
      continue;
    }
    char link[32];
    if (c.mbit)
      std::snprintf(link, sizeof link, "%d ms %d Mbit/s", c.delay_ms, c.mbit);
    else
      std::snprintf(link, sizeof link, "%d ms", c.delay_ms);
    char blending[40];
    std::snprintf(blending, sizeof blending, "%s%s",
                  c.from_server      ? "read-back (reference)"
                  : c.changing_label ? "copy, label changing"
                  : c.whole          ? "sent whole (reference)"
                                     : "window copy",
                  c.over == Over::table    ? ", table"
                  : c.over == Over::status ? ", status"
                  : c.over == Over::rounds ? ", rounds"
                                           : "");
    std::printf("%-8s %-30s %-16s %8.3f %10.1f %11.2f %14.2f %7ld %9.1f\n", *c.theme ? c.theme : "plain", blending,
                link, f.behind_s, f.ms_per_motion, f.kib_per_motion, f.replies_per_frame, f.frames, f.first_ms);
    std::fflush(stdout);
    if (c.from_server || c.changing_label || c.over != Over::graph) continue;
    for (int i = 0; i < link_count; ++i)
      if (links[i].delay_ms == c.delay_ms && links[i].mbit == c.mbit) {
        thin[c.whole ? 1 : 0][*c.theme ? 1 : 0][i] = f;
        thin_measured[c.whole ? 1 : 0][*c.theme ? 1 : 0][i] = true;
      }
  }
  stop_xvfb(server);

  bool complete = started;
  for (const auto& way : thin_measured)
    for (const auto& look : way)
      for (const bool measured : look) complete = complete && measured;
  if (!complete) return 1;
  std::printf("\npointer over the graph, this run: the frames as sent, and every frame sent whole as the reference\n");
  std::printf("%-52s %10s %10s %12s %12s\n", "figure", "plain", "nord", "plain whole", "nord whole");
  auto row = [&](const char* figure, const char* format, auto field) {
    char cells[4][32];
    const Figures* f[4] = {&thin[0][0][0], &thin[0][1][0], &thin[1][0][0], &thin[1][1][0]};
    for (int i = 0; i < 4; ++i) std::snprintf(cells[i], sizeof cells[i], format, field(f[i]));
    std::printf("%-52s %10s %10s %12s %12s\n", figure, cells[0], cells[1], cells[2], cells[3]);
  };
  row("KiB written per motion (one frame)", "%.2f", [](const Figures* f) { return f->kib_per_motion; });
  for (int i = 1; i < link_count; ++i) {
    char figure[64];
    std::snprintf(figure, sizeof figure, "s behind, 100 motions at 50/s, %s", links[i].name);
    std::printf("%-52s %10.3f %10.3f %12.3f %12.3f\n", figure, thin[0][0][i].behind_s, thin[0][1][i].behind_s,
                thin[1][0][i].behind_s, thin[1][1][i].behind_s);
  }
  std::printf("\nstart of the real binary, this run (nord/plain: the themed figure over the plain one)\n");
  std::printf("%-52s %10s %10s %11s\n", "figure", "plain", "nord", "nord/plain");
  print_pair("start over 25 ms + 10 Mbit/s: s from exec to frame", "%.3f", plain_start.seconds, nord_start.seconds,
             0.001);
  print_pair("start: KiB written", "%.1f", plain_start.written_kib, nord_start.written_kib, 0.05);
  print_pair("start: KiB read", "%.1f", plain_start.read_kib, nord_start.read_kib, 0.05);
  return failures ? 1 : 0;
}

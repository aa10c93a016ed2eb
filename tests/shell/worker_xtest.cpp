// The worker's screenshot against the main thread closing the display, in forked children
// (they end with _exit so that this program's exit handlers, which stop Xvfb, never run twice).
#include <gtest/gtest.h>

#include "shell/worker.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/csv_log.h"
#include "shell/png.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace {

struct ChildRun {
  std::string dir;
  int status = -1;
  std::string marks() const { return read_file(dir + "/marks"); }
  std::string err() const { return read_file(dir + "/stderr"); }
  std::string log() const { return read_file(dir + "/log.csv"); }
  bool shot_exists() const {
    struct stat info;
    return stat((dir + "/shot.png").c_str(), &info) == 0;
  }
};

void mark(const std::string& dir, const char* text) {
  std::FILE* f = std::fopen((dir + "/marks").c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", text);
  std::fclose(f);
}

// The child's connection, for its frame drawer.
Display* child_display = nullptr;

// The child: a window (white, or black so that the capture retries for ~0.9 s), mapped unless
// `hidden`, a log, the frame drawer when one is given, the worker with a screenshot, then
// `main_thread` as the program's main thread would act.
template <typename MainThread>
ChildRun run_child(bool black, MainThread main_thread, FrameDrawer drawer = {}, bool hidden = false) {
  shared_xvfb();
  ChildRun run;
  run.dir = make_temp_dir("workerx");
  pid_t pid = fork();
  if (pid == 0) {
    int err = open((run.dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) _exit(3);
    child_display = display;
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 80, 60, 0, 0,
                                        black ? BlackPixel(display, screen) : WhitePixel(display, screen));
    if (!hidden) XMapWindow(display, window);
    XSync(display, False);
    create_wake_pipe();
    AppOptions options;
    options.logging_path = run.dir + "/log.csv";
    options.screenshot_path = run.dir + "/shot.png";
    std::string error;
    if (!open_log(event_log(), options.logging_path, "hopmon", {"rx_bytes", "tx_bytes"}, error)) _exit(2);
    install_stop_handlers();
    if (drawer) set_frame_drawer(drawer);
    start_background_worker(display, window, options);
    main_thread(run.dir, display);
    // the normal end: the exit handler's shutdown record
    write_shutdown_record();
    _exit(7);
  }
  wait_until(std::chrono::seconds(30), [&] { return waitpid(pid, &run.status, WNOHANG) == pid; });
  if (!WIFEXITED(run.status) && !WIFSIGNALED(run.status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
  }
  return run;
}

// The main thread of a program with a frame drawer: its event loop answers the worker.
void answering_loop(const std::string&, Display* display) {
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    answer_picture_request(event);
  }
}

// Fills the target with one colour but for a 2 x 1 mark of another at (3, 4).
FrameDrawer filling(unsigned long pixel, unsigned long mark) {
  return [pixel, mark](Drawable target, int width, int height) {
    GC gc = XCreateGC(child_display, target, 0, nullptr);
    XSetForeground(child_display, gc, pixel);
    XFillRectangle(child_display, target, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetForeground(child_display, gc, mark);
    XFillRectangle(child_display, target, gc, 3, 4, 2, 1);
    XFreeGC(child_display, gc);
  };
}

std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(QuiesceBackgroundWorker, BeforeTheCaptureTheWorkerLeavesTheDisplayAlone) {
  ChildRun run = run_child(false, [](const std::string& dir, Display* display) {
    quiesce_background_worker();
    XCloseDisplay(display);
    mark(dir, "closed");
    // past the settle time and a whole capture: a worker still capturing would end us first
    wait_until(std::chrono::milliseconds(3000), [] { return false; });
    mark(dir, "still running");
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 7) << run.err();
  EXPECT_EQ(run.marks(), "closed\nstill running\n");
  EXPECT_FALSE(run.shot_exists());
  EXPECT_EQ(count_of(run.log(), ",shutdown,"), 1u) << run.log();
}

TEST(QuiesceBackgroundWorker, DuringTheCaptureWaitsAndTheWorkerEndsTheProcess) {
  ChildRun run = run_child(true, [](const std::string& dir, Display*) {
    wait_until(std::chrono::seconds(20), [] { return capture_in_progress(); });
    mark(dir, "capturing");
    quiesce_background_worker();
    mark(dir, "returned");
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 1);  // the black window's capture fails
  EXPECT_EQ(run.marks(), "capturing\n");
  EXPECT_EQ(run.err(), "error: screenshot is solid black after retries\n");
  EXPECT_EQ(count_of(run.log(), ",shutdown,"), 1u) << run.log();
}

TEST(BackgroundWorker, WrittenScreenshotEndsTheProcessWithZero) {
  ChildRun run = run_child(false, [](const std::string&, Display*) {
    for (;;) pause();
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.err(), "screenshot written to " + run.dir + "/shot.png\n");
  EXPECT_TRUE(run.shot_exists());
  const std::string log = run.log();
  EXPECT_EQ(count_of(log, ",sample,"), 1u) << log;  // at 0; the next is due at 5
  EXPECT_EQ(count_of(log, ",shutdown,"), 1u) << log;
}

// With a frame drawer the picture is the drawer's, though the window shows something else or
// is not shown at all; a solid black one is retried and refused as a read-back is.
TEST(BackgroundWorker, ScreenshotIsTheFrameDrawersPicture) {
  struct Case {
    const char* name;
    bool hidden;
    unsigned long pixel, mark;
    int status;
    bool written;
  };
  const Case cases[] = {
      {"shown window", false, 0x204060, 0xff0000, 0, true},
      {"window never mapped", true, 0x204060, 0xff0000, 0, true},
      {"solid black frame", false, 0x000000, 0x000000, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRun run = run_child(false, answering_loop, filling(c.pixel, c.mark), c.hidden);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), c.status) << run.err();
    EXPECT_EQ(count_of(run.log(), ",shutdown,"), 1u) << run.log();
    if (!c.written) {
      EXPECT_EQ(run.err(), "error: screenshot is solid black after retries\n");
      EXPECT_FALSE(run.shot_exists());
      continue;
    }
    EXPECT_EQ(run.err(), "screenshot written to " + run.dir + "/shot.png\n");
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        const unsigned long p = (y == 4 && (x == 3 || x == 4)) ? c.mark : c.pixel;
        rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                               static_cast<unsigned char>(p)});
      }
    const std::vector<unsigned char> want = png_file_bytes(80, 60, rgb);
    EXPECT_TRUE(read_file(run.dir + "/shot.png") == std::string(want.begin(), want.end()));
  }
}

// The window closed while the worker waits for the main thread's picture: the close must not
// wait for a picture that will never come, and the worker must leave the closed display alone.
TEST(QuiesceBackgroundWorker, WhileThePictureIsAwaitedDropsTheCapture) {
  ChildRun run = run_child(
      false,
      [](const std::string& dir, Display* display) {
        // the worker's request arrives; the close comes before it is answered
        for (XEvent event{}; event.type != ClientMessage;) XNextEvent(display, &event);
        quiesce_background_worker();
        XCloseDisplay(display);
        mark(dir, "closed");
        wait_until(std::chrono::milliseconds(2000), [] { return false; });
        mark(dir, "still running");
      },
      filling(0x204060, 0xff0000));
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 7) << run.err();
  EXPECT_EQ(run.marks(), "closed\nstill running\n");
  EXPECT_EQ(run.err(), "");
  EXPECT_FALSE(run.shot_exists());
  EXPECT_EQ(count_of(run.log(), ",shutdown,"), 1u) << run.log();
}

}  // namespace

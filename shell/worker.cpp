// The worker thread: a fixed-rate sample schedule, the screenshot after the settle time, and
// waits on the wake pipe so that a stop signal ends them at once.
#include "shell/worker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "shell/child_process.h"
#include "shell/clock.h"
#include "shell/csv_log.h"
#include "shell/net_counters.h"
#include "shell/screenshot.h"

namespace {

std::atomic<int> stop_requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

int wake_pipe[2] = {-1, -1};

// Serialises the capture with the main thread's closing of the display: the worker holds the
// mutex around its whole capture, but for its waits for a picture, and checks `closing` under it.
struct CaptureGate {
  std::mutex mutex;
  bool closing = false;
  std::atomic<bool> capturing{false};
};

CaptureGate capture_gate;

// The worker's request for the main thread's picture, guarded by the gate's mutex.
struct PictureRequest {
  std::condition_variable answered_or_closing;
  bool asked = false;
  bool answered = false;
  Display* display = nullptr;
  Window window = 0;
  bool taken = false;
  Picture picture;
  std::string error;
};

// Never destroyed: an exit on the main thread (Xlib's, for a lost server) runs the static
// destructors while the worker may still wait on the condition, whose destructor would then wait
// for ever.
PictureRequest& picture_request = *new PictureRequest;
FrameDrawer& frame_drawer = *new FrameDrawer;
// the client message's type, interned by the worker before its first request
std::atomic<Atom> request_atom{None};

constexpr double idle_wait_seconds = 3600.0;
constexpr std::chrono::milliseconds stop_check_interval{50};
// One wait never exceeds a day, so its deadline always fits the clock; the worker loop simply
// waits again when the wake-up time lies further ahead.
constexpr double longest_wait_seconds = 86400.0;

long long nanoseconds_between(const timespec& from, const timespec& to) {
  return static_cast<long long>(to.tv_sec - from.tv_sec) * 1000000000LL + (to.tv_nsec - from.tv_nsec);
}

void write_sample() {
  std::lock_guard<std::mutex> hold(log_mutex());
  write_record(event_log(), sample_net_counters(), "sample");
}

// Waits `seconds` (> 0) or until a stop signal wakes the pipe.
void wait_seconds(double seconds) {
  seconds = std::min(seconds, longest_wait_seconds);
  timespec deadline = monotonic_now();
  double whole = 0.0;
  double rest = std::modf(seconds, &whole);
  deadline.tv_sec += static_cast<time_t>(whole);
  deadline.tv_nsec += static_cast<long>(rest * 1e9);
  if (deadline.tv_nsec > 999999999L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (stop_requested.load() == 0) {
    double remaining = nanoseconds_between(monotonic_now(), deadline) / 1e9;
    if (remaining <= 0) return;
    int timeout = poll_timeout_ms(remaining);
    int result;
    if (wake_pipe[0] >= 0) {
      pollfd wake{wake_pipe[0], POLLIN, 0};
      result = poll(&wake, 1, timeout);
    } else {
      result = poll(nullptr, 0, timeout);
    }
    if (result < 0 && errno == EINTR) continue;
    return;
  }
}

// A failed screenshot keeps its status; otherwise a log that lost records fails the run. _exit
// runs no exit handlers: a probe's child that runs meanwhile on the main thread is ended here.
[[noreturn]] void finish(int status) {
  end_owned_children();
  _exit(finish_logging(status));
}

// Asks the main thread for its picture and waits for it, the gate released meanwhile. False
// with `dropped` set when the display is being closed or a stop signal came instead: the display
// must not be touched again.
bool ask_for_picture(std::unique_lock<std::mutex>& gate, Display* display, Window window, Picture& picture,
                     std::string& error, bool& dropped) {
  if (request_atom.load() == None) request_atom = XInternAtom(display, "_PANELKIT_PICTURE", False);
  PictureRequest& request = picture_request;
  request.asked = true;
  request.answered = false;
  request.display = display;
  request.window = window;
  // with no event mask it goes to the window's own client, mapped or not
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = request_atom.load();
  event.xclient.format = 32;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  // a stop signal cannot wake a condition: it is looked for between short waits, so that a main
  // thread held up in a probe does not hold up the end of the run
  while (!request.answered && !capture_gate.closing && stop_requested.load() == 0)
    request.answered_or_closing.wait_for(gate, stop_check_interval);
  request.asked = false;
  if (!request.answered) {
    dropped = true;
    return false;
  }
  picture = std::move(request.picture);
  error = request.error;
  return request.taken;
}

// Returns only when the display is being closed or a stop signal came, and the capture must be
// dropped.
void take_screenshot(Display* display, Window window, const AppOptions& options) {
  std::unique_lock<std::mutex> gate(capture_gate.mutex);
  if (capture_gate.closing) return;
  capture_gate.capturing = true;
  std::string error;
  bool written = false;
  if (frame_drawer) {
    bool dropped = false;
    written = capture_png(
        display,
        [&](Picture& picture, std::string& taken_error) {
          return ask_for_picture(gate, display, window, picture, taken_error, dropped);
        },
        options.screenshot_path, error);
    if (dropped) {
      capture_gate.capturing = false;
      return;
    }
  } else {
    XLockDisplay(display);
    written = capture_window_png(display, window, 0, 0, options.screenshot_path, error);
    XUnlockDisplay(display);
  }
  if (!written) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    finish(1);
  }
  if (options.verbosity >= 0)
    std::fprintf(stderr, "%s\n", ("screenshot written to " + options.screenshot_path).c_str());
  // the gate stays held: the main thread must not close the display before the process ends
  finish(0);
}

}  // namespace

bool create_wake_pipe() {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
    return false;
  }
  wake_pipe[0] = ends[0];
  wake_pipe[1] = ends[1];
  return true;
}

void on_stop_signal(int) {
  int saved_errno = errno;  // the interrupted thread may be about to read it
  stop_requested.store(1);
  if (wake_pipe[1] >= 0) {
    const unsigned char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

namespace {

const int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};
sighandler_t actions_before[std::size(stop_signals)] = {SIG_DFL, SIG_DFL, SIG_DFL};

}  // namespace

void install_stop_handlers() {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    struct sigaction before {};
    sigaction(stop_signals[i], nullptr, &before);
    actions_before[i] = before.sa_handler;
    if (stop_signals[i] == SIGHUP && before.sa_handler == SIG_IGN) continue;
    signal(stop_signals[i], on_stop_signal);
  }
}

void restore_stop_signals() {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) signal(stop_signals[i], actions_before[i]);
  unblock_stop_signals();
}

int stop_requested_value() { return stop_requested.load(); }

WorkerPass plan_worker_pass(WorkerSchedule& schedule, double t) {
  WorkerPass pass;
  if (schedule.screenshot && t >= screenshot_settle_seconds) {
    pass.take_screenshot = true;
    return pass;
  }
  if (schedule.logging && t >= schedule.next_sample) {
    pass.take_sample = true;
    // t + 1e-300 is t: an interval below the clock's step would never move the schedule
    const double step = std::max(schedule.interval, shortest_interval_seconds);
    schedule.next_sample += step;
    if (t >= schedule.next_sample) schedule.next_sample = t + step;
  }
  if (schedule.screenshot && schedule.logging)
    pass.wake_at = std::min(screenshot_settle_seconds, schedule.next_sample);
  else if (schedule.screenshot)
    pass.wake_at = screenshot_settle_seconds;
  else if (schedule.logging)
    pass.wake_at = schedule.next_sample;
  else
    pass.wake_at = t + idle_wait_seconds;
  return pass;
}

double elapsed_seconds(long long elapsed_ns) { return (elapsed_ns / 1000000) / 1000.0; }

int poll_timeout_ms(double remaining_seconds) {
  if (remaining_seconds > 2147483.0) return INT_MAX;
  return static_cast<int>(remaining_seconds * 1000.0) + 1;
}

bool start_background_worker(Display* display, Window window, const AppOptions& options, int* error_number) {
  try {
    std::thread(background_worker, display, window, options).detach();
  } catch (const std::system_error& failure) {
    if (error_number) *error_number = failure.code().value();
    return false;
  }
  return true;
}

namespace {

void change_stop_signals(int how) {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal_number : stop_signals) sigaddset(&stops, signal_number);
  pthread_sigmask(how, &stops, nullptr);
}

}  // namespace

void block_stop_signals() { change_stop_signals(SIG_BLOCK); }
void unblock_stop_signals() { change_stop_signals(SIG_UNBLOCK); }

void background_worker(Display* display, Window window, const AppOptions& options) {
  // the main thread keeps the stop signals blocked: they reach this thread, whose waits they end
  unblock_stop_signals();
  const timespec start = monotonic_now();
  WorkerSchedule schedule;
  schedule.screenshot = !options.screenshot_path.empty();
  schedule.logging = !options.logging_path.empty();
  schedule.interval = options.interval;
  if (schedule.logging) {
    write_sample();
    schedule.next_sample = schedule.interval;
  }
  while (stop_requested.load() == 0) {
    double t = elapsed_seconds(nanoseconds_between(start, monotonic_now()));
    WorkerPass pass = plan_worker_pass(schedule, t);
    if (pass.take_screenshot) {
      take_screenshot(display, window, options);
      schedule.screenshot = false;  // dropped: the display is closing, or a stop came
      continue;
    }
    if (pass.take_sample) write_sample();
    if (pass.wake_at - t > 0) wait_seconds(pass.wake_at - t);
  }
  finish(0);
}

void set_frame_drawer(FrameDrawer draw_frame) { frame_drawer = std::move(draw_frame); }

bool answer_picture_request(const XEvent& event) {
  const Atom atom = request_atom.load();
  if (event.type != ClientMessage || atom == None || event.xclient.message_type != atom) return false;
  PictureRequest& request = picture_request;
  Display* display = nullptr;
  Window window = 0;
  {
    std::lock_guard<std::mutex> gate(capture_gate.mutex);
    // a stray copy of the message, or one the worker no longer waits for
    if (!request.asked || request.answered) return true;
    display = request.display;
    window = request.window;
  }
  Picture picture;
  std::string error;
  const bool taken = take_own_picture(display, window, frame_drawer, picture, error);
  {
    std::lock_guard<std::mutex> gate(capture_gate.mutex);
    request.taken = taken;
    request.picture = std::move(picture);
    request.error = error;
    request.answered = true;
  }
  request.answered_or_closing.notify_all();
  return true;
}

void quiesce_background_worker() {
  {
    std::lock_guard<std::mutex> gate(capture_gate.mutex);
    capture_gate.closing = true;
  }
  // a worker waiting for a picture gives up
  picture_request.answered_or_closing.notify_all();
}

bool capture_in_progress() { return capture_gate.capturing.load(); }

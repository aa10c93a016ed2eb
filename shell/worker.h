// The background worker beside the event loop: periodic "sample" records, the one-shot
// self-screenshot, and SIGINT/SIGTERM turned into a shutdown record and an orderly exit.
// It ends the process itself with _exit (status 0, 1 for a failed screenshot, 2 when a log
// record could not be written).
#pragma once
#include <X11/Xlib.h>

#include "shell/options.h"
#include "shell/screenshot.h"

// Stop signals and the wake pipe
// Makes the self-pipe (non-blocking, close-on-exec ends); on failure both ends stay -1.
bool create_wake_pipe();
// The stop signals are SIGTERM, SIGINT and SIGHUP (the terminal that started the program
// closed); a hang-up ignored on entry (nohup) stays ignored.
// Signal handler: sets the stop flag and writes one byte to the pipe (async-signal-safe only).
void on_stop_signal(int signal_number);
void install_stop_handlers();
// For a worker that could not start: the stop signals' actions from before
// install_stop_handlers, unblocked for the calling thread.
void restore_stop_signals();
// The stop signals held back for the calling thread (start-up blocks them until the handlers
// exist, so that a stop during start-up is not lost; the worker thread takes them).
void block_stop_signals();
void unblock_stop_signals();
int stop_requested_value();

// Schedule (no X, no clock): t is seconds since the worker began, in whole milliseconds
struct WorkerSchedule {
  bool screenshot = false;   // a screenshot is still to be taken
  bool logging = false;
  double interval = 5.0;
  double next_sample = 0.0;  // due time of the next sample
};
struct WorkerPass {
  bool take_screenshot = false;  // when set, nothing else of the pass was decided
  bool take_sample = false;
  double wake_at = 0.0;
};
constexpr double screenshot_settle_seconds = 2.0;
// The clock's step: a shorter interval samples once per millisecond.
constexpr double shortest_interval_seconds = 0.001;
// Decides one pass of the worker loop at time t; a sample advances next_sample at a fixed
// rate, skipping whole intervals that were missed.
WorkerPass plan_worker_pass(WorkerSchedule& schedule, double t);
double elapsed_seconds(long long elapsed_ns);  // truncated to whole milliseconds
int poll_timeout_ms(double remaining_seconds);

// The thread
// Starts background_worker on a detached thread with its own copy of the options; on false the
// system's error number is left in *error_number when given.
bool start_background_worker(Display* display, Window window, const AppOptions& options,
                             int* error_number = nullptr);
void background_worker(Display* display, Window window, const AppOptions& options);
// The application's own picture (main thread)
// With a frame drawer set (before the worker starts), the screenshot is the frame drawn into a
// pixmap by the thread that draws the window, asked for by a client message to the window;
// without one, the worker reads the window back itself.
void set_frame_drawer(FrameDrawer draw_frame);
// Every event of the window's loop: true when it was the worker's request for a picture, which
// is then answered (the frame drawn and read) before this returns.
bool answer_picture_request(const XEvent& event);
// Called by the main thread before it closes the display (and without holding XLockDisplay):
// afterwards the worker never touches the display. A capture waiting for the main thread's
// picture is dropped; one under way otherwise is waited for, and then the worker ends the
// process itself, so this call does not return in that case.
void quiesce_background_worker();
bool capture_in_progress();  // test seam

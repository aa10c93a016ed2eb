/*
 * Exercises the worker at two levels. The planning and time functions are fed made-up times, so
 * those tests need no thread or real clock. The BackgroundWorker tests fork a child that logs to a
 * file in a temporary folder, and the parent polls that file until the first sample row shows the
 * worker running. Only then does it send a signal or measure CPU time, and it judges the child by
 * its exit status and the rows it left behind.
 */
#include <gtest/gtest.h>

#include "shell/worker.h"

#include <climits>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/csv_log.h"
#include "support/process.h"

namespace {

// One call of the planner: the time it is given and the decision expected back.
struct Pass {
  double t;
  bool sample, screenshot;
  double wake_at;  // ignored when the pass takes the screenshot
};

// The passes of a case share one schedule, so each result depends on the passes before it and
// their times must not go backwards. A late sample stays on the grid while it is less than an
// interval behind: at 10.003 the next is 15.0, not 15.003. At 37.25 the sample due at 10.0 is over
// five seconds late, so the grid restarts there and the next is 42.25.
TEST(PlanWorkerPass, FixedRateWithoutDriftOrCatchUp) {
  struct Case {
    const char* name;
    bool screenshot, logging;
    double interval;
    std::vector<Pass> passes;  // the first sample at 0 is already written: next_sample = interval
  };
  const Case cases[] = {
      {"logging at the default interval", false, true, 5.0,
       {{0.0, false, false, 5.0}, {5.0, true, false, 10.0}, {10.003, true, false, 15.0}, {14.999, false, false, 15.0}}},
      {"stopped for several intervals: one sample at once, the next an interval later", false, true, 5.0,
       {{5.0, true, false, 10.0}, {37.25, true, false, 42.25}, {42.25, true, false, 47.25}}},
      {"behind by less than an interval keeps the grid", false, true, 5.0,
       {{9.5, true, false, 10.0}, {10.0, true, false, 15.0}}},
      {"logging and screenshot: the capture comes before the sample due at 2.0", true, true, 0.5,
       {{0.0, false, false, 0.5}, {0.5, true, false, 1.0}, {1.0, true, false, 1.5}, {1.5, true, false, 2.0},
        {2.0, false, true, 0}}},
      {"screenshot wakes before a later sample", true, true, 5.0, {{0.0, false, false, 2.0}, {2.0, false, true, 0}}},
      {"screenshot alone", true, false, 5.0, {{0.0, false, false, 2.0}, {1.999, false, false, 2.0}, {2.0, false, true, 0}}},
      {"nothing to do waits an hour", false, false, 5.0, {{7.0, false, false, 3607.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerSchedule schedule;
    schedule.screenshot = c.screenshot;
    schedule.logging = c.logging;
    schedule.interval = c.interval;
    schedule.next_sample = c.logging ? c.interval : 0.0;
    for (const Pass& p : c.passes) {
      SCOPED_TRACE(testing::Message() << "t = " << p.t);
      WorkerPass got = plan_worker_pass(schedule, p.t);
      EXPECT_EQ(got.take_screenshot, p.screenshot);
      // On a screenshot pass the sample flag is not compared either, so its value in those rows
      // carries no meaning.
      if (p.screenshot) continue;
      EXPECT_EQ(got.take_sample, p.sample);
      EXPECT_DOUBLE_EQ(got.wake_at, p.wake_at);
    }
  }
}

// The clock moves in whole milliseconds and several passes may see the same one: however small
// the interval, a sample moves the schedule on, and at most one sample is taken per millisecond.
TEST(PlanWorkerPass, AnIntervalBelowOneMillisecondSamplesOncePerMillisecond) {
  // Added to a time such as 1.0, 1e-300 is lost in rounding, so simply adding the interval would
  // leave the schedule where it was.
  for (double interval : {1e-300, 1e-9, 0.0004}) {
    SCOPED_TRACE(interval);
    WorkerSchedule schedule;
    schedule.logging = true;
    schedule.interval = interval;
    schedule.next_sample = interval;
    int samples = 0;
    for (int ms = 0; ms <= 1000; ++ms)
      for (int pass = 0; pass < 3; ++pass) {
        const double t = ms / 1000.0;
        const WorkerPass got = plan_worker_pass(schedule, t);
        samples += got.take_sample;
        // A wake time that is not later than now would give a wait of no length, and the worker
        // would spin.
        ASSERT_GT(got.wake_at, t) << "at " << ms << " ms, pass " << pass;
      }
    // Of the 1001 distinct times, 0 comes before the first due sample, which leaves 1000 at most.
    // The lower bound tolerates some milliseconds without a sample.
    EXPECT_LE(samples, 1000);
    EXPECT_GE(samples, 900);
  }
}

TEST(WorkerTimeBase, WholeMillisecondsAndPollTimeouts) {
  EXPECT_EQ(elapsed_seconds(999999), 0.0);
  EXPECT_EQ(elapsed_seconds(1999999), 0.001);
  EXPECT_EQ(elapsed_seconds(2000000000LL), 2.0);
  struct Case {
    double remaining;
    int want;
  };
  const Case cases[] = {
      {0.0004, 1},              // never ends a wait early
      {1.2345, 1235},
      {2147483.0, 2147483001},
      {2147483.5, INT_MAX},     // past the largest 32-bit timeout
      {1e300, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remaining);
    EXPECT_EQ(poll_timeout_ms(c.remaining), c.want);
  }
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// A forked child that logs through the worker, its main thread idle like an event loop.
pid_t fork_logging_child(const std::string& log_path, double interval) {
  pid_t pid = fork();
  // A failed fork also returns here with -1. Callers must check for a positive pid before they
  // signal it, because kill with -1 addresses every process the user may signal.
  if (pid != 0) return pid;
  create_wake_pipe();
  std::string error;
  // _exit keeps the child from running the exit handlers it inherited from the test program.
  if (!open_log(event_log(), log_path, "hopmon", {"rx_bytes", "tx_bytes"}, error)) _exit(2);
  install_stop_handlers();
  AppOptions options;
  options.logging_path = log_path;
  options.interval = interval;
  start_background_worker(nullptr, 0, options);
  // pause returns after each handled signal, so the loop goes back to sleep; the process has to be
  // ended from elsewhere than this loop.
  for (;;) pause();
}

// A child that outlives 20 seconds is killed and reaped. Its status then reports a signal instead
// of an exit, so the caller's WIFEXITED check fails and the test does not hang.
int wait_for_exit(pid_t pid) {
  int status = -1;
  bool ended = wait_until(std::chrono::seconds(20), [&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return status;
}

TEST(BackgroundWorker, StopSignalWritesOneShutdownRecordAndExitsZero) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    const std::string path = make_temp_dir("workerstop") + "/log.csv";
    // With the next sample an hour away, the stop has to interrupt the wait, and the sample count
    // stays at one.
    pid_t pid = fork_logging_child(path, 3600.0);
    ASSERT_GT(pid, 0);
    // The child starts its worker after installing the stop handlers, so once the row is there the
    // signal cannot arrive too early.
    ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] { return count_of(read_file(path), ",sample,") == 1; }));
    kill(pid, signal_number);
    int status = wait_for_exit(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = read_file(path);
    EXPECT_EQ(text.rfind("timestamp,app,event,rx_bytes,tx_bytes\n", 0), 0u) << text;
    EXPECT_EQ(count_of(text, ",sample,"), 1u) << text;
    EXPECT_EQ(count_of(text, ",hopmon,shutdown,,\n"), 1u) << text;
    // The distance from the last shutdown row to the end equals the row's own length, so nothing
    // was written after it.
    EXPECT_EQ(text.size() - text.rfind(",hopmon,shutdown,,\n"), std::string(",hopmon,shutdown,,\n").size());
  }
}

// Started with the hang-up ignored (as nohup does), the program keeps ignoring it.
TEST(BackgroundWorker, AnIgnoredHangUpStaysIgnored) {
  const std::string path = make_temp_dir("workernohup") + "/log.csv";
  // An ignored signal stays ignored across fork, so this must be set before the child is made; the
  // parent returns to the default straight afterwards.
  signal(SIGHUP, SIG_IGN);
  pid_t pid = fork_logging_child(path, 3600.0);
  signal(SIGHUP, SIG_DFL);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] { return count_of(read_file(path), ",sample,") == 1; }));
  kill(pid, SIGHUP);
  int status = 0;
  EXPECT_FALSE(wait_until(std::chrono::milliseconds(300), [&] { return waitpid(pid, &status, WNOHANG) == pid; }))
      << "ended by the hang-up: " << status;
  // The child must still react to SIGTERM, and the single shutdown row shows that the hang-up
  // wrote none.
  kill(pid, SIGTERM);
  status = wait_for_exit(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(count_of(read_file(path), ",hopmon,shutdown,,\n"), 1u);
}

long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may contain blanks and parentheses, so fields are counted from the last
  // closing one.
  std::size_t at = text.rfind(')');
  if (at == std::string::npos) return -1;
  std::istringstream fields(text.substr(at + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

TEST(BackgroundWorker, HugeIntervalStillBlocks) {
  const std::string path = make_temp_dir("workerhuge") + "/log.csv";
  pid_t pid = fork_logging_child(path, 1e300);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] { return count_of(read_file(path), ",sample,") == 1; }));
  const long before = cpu_ticks(pid);
  // a spinning wait would burn this whole second on the CPU
  wait_until(std::chrono::seconds(1), [] { return false; });
  const long used = cpu_ticks(pid) - before;
  // At 100 ticks per second the limit is 25, while a spinning thread would use about 100.
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "clock ticks used while waiting";
  kill(pid, SIGTERM);
  int status = wait_for_exit(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(count_of(read_file(path), ",sample,"), 1u);
}

}  // namespace

// The background worker in the real binary: screenshot, periodic log, stop signals, and a
// window closed before the screenshot was due.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/hopmon.h"

namespace {

using Clock = std::chrono::steady_clock;

// True for anything that exists at the path, directories and devices included. Every failure of
// stat counts as absent, not only a missing file.
bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Counts occurrences of the word, which equals the number of lines only while the word appears at
// most once in each. The callers pass pieces of a log record that meet this.
int lines_with(const std::string& text, const std::string& word) { return count_occurrences(text, word); }

// Holds the single run most tests need and cleans it up even when an ASSERT leaves the test early.
// Tests that start several programs use a HopmonRun of their own per pass and close its display
// themselves.
struct WorkerRun : testing::Test {
  HopmonRun run;
  void TearDown() override {
    if (run.child.pid > 0) wait_child(run.child, std::chrono::milliseconds(0));
    if (run.display) XCloseDisplay(run.display);
  }
  // Reads the file anew on each call. In the checks it stands after <<, so it is read only when
  // one fails.
  std::string err() { return read_file(run.child.err_path); }
  bool ends_within(std::chrono::seconds timeout) { return wait_child(run.child, timeout); }
};

TEST_F(WorkerRun, ScreenshotAloneIsWrittenAfterTheSettleTime) {
  const std::string path = make_temp_dir("shotalone") + "/shots/shot.png";
  const auto started = Clock::now();
  ASSERT_TRUE(start_hopmon(run, {"--screenshot", path}, {}, fast_ping_body, false));
  ASSERT_TRUE(ends_within(std::chrono::seconds(30)));
  EXPECT_EQ(exit_code(run.child), 0) << err();
  // The clock was started before the program, so a slow start can only lengthen the time and not
  // fail this check. The bound is 2 s plus a pause of 300 ms.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(2300));  // settle time and one pause
  EXPECT_NE(err().find("screenshot written to " + path + "\n"), std::string::npos) << err();
  int status = -1;
  std::string check = run_capture({"pngcheck", path}, {}, &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("960x680"), std::string::npos) << check;
}

TEST_F(WorkerRun, ScreenshotNoticesAndErrors) {
  struct Case {
    const char* name;
    bool quiet;
    bool writable;
    int status;
    // The default lets the first three rows leave this member out.
    bool full_device = false;  // opens, but every write fails
  };
  const Case cases[] = {
      {"quiet", true, true, 0},
      {"unwritable path", false, false, 1},
      {"unwritable path, quiet: errors are always shown", true, false, 1},
      {"a device with no room", false, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HopmonRun one;
    const std::string dir = make_temp_dir("shotcase");
    write_file(dir + "/plain", "x");
    // The device is tested first because its row is marked as not writable too and would otherwise
    // get the path below the plain file.
    const std::string path = c.full_device ? "/dev/full" : c.writable ? dir + "/shot.png" : dir + "/plain/shot.png";
    std::vector<std::string> args = {"--screenshot", path};
    if (c.quiet) args.push_back("--quiet");
    ASSERT_TRUE(start_hopmon(one, args, {}, fast_ping_body, false));
    ASSERT_TRUE(wait_child(one.child, std::chrono::seconds(30)));
    EXPECT_EQ(exit_code(one.child), c.status);
    const std::string stderr_text = read_file(one.child.err_path);
    // Holds for all four rows: one is quiet, and the other three write no screenshot to report.
    EXPECT_EQ(stderr_text.find("screenshot written to"), std::string::npos) << stderr_text;
    if (!c.writable) {
      EXPECT_NE(stderr_text.find("error: cannot write screenshot " + path + "\n"), std::string::npos) << stderr_text;
    }
    // /dev/full exists whatever the program does, so looking for it would say nothing.
    if (!c.full_device) {
      EXPECT_EQ(file_exists(path), c.writable);
    }
    if (one.display) XCloseDisplay(one.display);
  }
}

TEST_F(WorkerRun, LoggingWithScreenshotWritesFourSamplesThenTheShutdown) {
  const std::string dir = make_temp_dir("logshot");
  const std::string log = dir + "/logs/run.csv";
  ASSERT_TRUE(start_hopmon(run, {"--logging", log, "--interval", "0.5", "--screenshot", dir + "/shot.png"}, {},
                           fast_ping_body, false));
  ASSERT_TRUE(ends_within(std::chrono::seconds(30)));
  EXPECT_EQ(exit_code(run.child), 0) << err();
  const std::string text = read_file(log);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // log begins with the heading.
  EXPECT_EQ(text.rfind("timestamp,app,event,rx_bytes,tx_bytes\n", 0), 0u) << text;
  EXPECT_EQ(lines_with(text, ",hopmon,sample,"), 4) << text;  // at 0, 0.5, 1.0 and 1.5 s
  EXPECT_EQ(lines_with(text, ",hopmon,shutdown,,\n"), 1) << text;
  // The distance from the last shutdown record to the end of the text equals the record's own
  // length, so nothing follows it.
  EXPECT_EQ(text.size() - text.rfind(",hopmon,shutdown,,\n"), std::string(",hopmon,shutdown,,\n").size());
  EXPECT_TRUE(file_exists(dir + "/shot.png"));
}

// A hang-up (the terminal that started the program closed) ends a logging run like SIGTERM.
TEST_F(WorkerRun, StopSignalsWhileLoggingWriteTheShutdownRecord) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    HopmonRun one;
    const std::string log = make_temp_dir("logstop") + "/run.csv";
    ASSERT_TRUE(start_hopmon(one, {"--logging", log}));
    // The first sample shows that the worker is running. A signal sent sooner could arrive while
    // the program is still starting and end it without a record.
    ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return lines_with(read_file(log), ",sample,") == 1; }));
    kill_child(one.child, signal_number);
    ASSERT_TRUE(wait_child(one.child, std::chrono::seconds(20)));
    // A normal exit with 0, not a death by signal, shows that the signal was caught and the run
    // wound up in order.
    EXPECT_EQ(exit_code(one.child), 0);
    const std::string text = read_file(log);
    EXPECT_EQ(lines_with(text, ",hopmon,sample,"), 1) << text;
    EXPECT_EQ(lines_with(text, ",hopmon,shutdown,,\n"), 1) << text;
    if (one.display) XCloseDisplay(one.display);
  }
}

// With neither logging nor a screenshot asked for, SIGTERM keeps its default action and kills the
// process, so the wait status reports a signal instead of an exit code.
TEST_F(WorkerRun, WithoutWorkerSigtermKillsBySignal) {
  ASSERT_TRUE(start_hopmon(run, {}));
  kill_child(run.child, SIGTERM);
  ASSERT_TRUE(ends_within(std::chrono::seconds(20)));
  // Fatal because WTERMSIG has a meaning only when the child died from a signal.
  ASSERT_TRUE(WIFSIGNALED(run.child.status)) << run.child.status;
  EXPECT_EQ(WTERMSIG(run.child.status), SIGTERM);
}

TEST_F(WorkerRun, WindowClosedBeforeTheScreenshotEndsNormally) {
  const std::string dir = make_temp_dir("closeearly");
  ASSERT_TRUE(start_hopmon(run, {"--logging", dir + "/run.csv", "--screenshot", dir + "/shot.png"}));
  const auto found = Clock::now();
  ASSERT_TRUE(wait_until(std::chrono::seconds(20),
                         [&] { return lines_with(read_file(dir + "/run.csv"), ",sample,") == 1; }));
  // The window must be closed before the screenshot falls due at 2 s. Stopping at 1200 ms leaves
  // 800 ms for the start-up before this clock began and for the closing itself; a slower machine
  // skips the test instead of failing it.
  if (Clock::now() - found > std::chrono::milliseconds(1200)) GTEST_SKIP() << "too slow to close before 2 s";
  EXPECT_EQ(close_hopmon(run), 0) << err();
  EXPECT_FALSE(file_exists(dir + "/shot.png"));
  const std::string text = read_file(dir + "/run.csv");
  // Closing the window early drops the screenshot but must still end the log with its shutdown
  // record, once.
  EXPECT_EQ(lines_with(text, ",hopmon,shutdown,,\n"), 1) << text;
}

}  // namespace

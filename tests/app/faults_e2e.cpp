// Faults around the real binary: the X server going away, stop signals at any moment of a
// logging run or of a probe, a FIFO as an output file, a standard output whose reader leaves,
// standard streams closed at the start, a worker thread that cannot start, a tiny interval, a
// stopped and continued process, and log files and screenshots on read-only and full file
// systems.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <regex>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/hopmon.h"
#include "support/launch.h"
#include "support/proc_stats.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string csv_header = "timestamp,app,event,rx_bytes,tx_bytes";

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Empty when `text` is a whole log of one run: the header, one or more samples, then exactly
// one shutdown record as the last line (or, without `needs_shutdown`, whole records only, as a
// full disk leaves them); otherwise what is wrong with it.
std::string csv_fault(const std::string& text, bool needs_shutdown = true) {
  static const std::regex sample(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,hopmon,sample,(0|[1-9]\d*),(0|[1-9]\d*))");
  static const std::regex shutdown(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,hopmon,shutdown,,)");
  if (text.empty() || text.back() != '\n') return "the last line does not end in a newline";
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < (needs_shutdown ? 3u : 2u)) return "too few lines";
  if (lines.front() != csv_header) return "bad header: " + lines.front();
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    if (!std::regex_match(lines[i], sample)) return "bad sample record: " + lines[i];
  const bool whole_last = std::regex_match(lines.back(), shutdown) ||
                          (!needs_shutdown && std::regex_match(lines.back(), sample));
  if (!whole_last) return "bad last record: " + lines.back();
  return "";
}

int sample_lines(const std::string& path) { return count_occurrences(read_file(path), ",hopmon,sample,"); }

struct FaultRun : testing::Test {
  HopmonRun run;
  void TearDown() override {
    if (run.child.pid > 0) wait_child(run.child, milliseconds(0));
    if (run.display) XCloseDisplay(run.display);
  }
  std::string err() { return read_file(run.child.err_path); }
};

// The server is killed under a running hopmon, with and without the worker thread.
TEST_F(FaultRun, XServerKilledEndsTheProgramPromptlyWithoutSpinning) {
  struct Case {
    const char* name;
    bool logging;
  };
  const Case cases[] = {{"main thread only", false}, {"with the logging worker", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct OwnServer {
      Xvfb server;
      ~OwnServer() { stop_xvfb(server); }
    } own;
    Xvfb& server = own.server;
    ASSERT_TRUE(start_xvfb(server));
    HopmonRun one;
    Launch launch;
    launch.display_name = server.name;
    const std::string log = make_temp_dir("xkill") + "/run.csv";
    if (c.logging) launch.args = {"--logging", log, "--interval", "0.2"};
    ASSERT_TRUE(start_hopmon_with(one, launch));
    ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return report_count(one) >= 2; }));
    // our own connection would only get in the way of the kill
    XCloseDisplay(one.display);
    one.display = nullptr;
    const pid_t pid = one.child.pid;
    const long ticks_before = cpu_ticks(pid);
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
    // watch the CPU time until the process is a zombie, then reap it
    long ticks_last = ticks_before;
    const auto killed = Clock::now();
    EXPECT_TRUE(wait_until(milliseconds(5000), [&] {
      const long ticks = cpu_ticks(pid);
      if (ticks >= 0) ticks_last = ticks;
      return process_state(pid) == 'Z' || !child_running(one.child);
    }));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - killed).count();
    ASSERT_TRUE(wait_child(one.child, milliseconds(1000)));
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    std::printf("[%s] ended %lld ms after the server was killed, %ld ms of CPU meanwhile\n", c.name,
                static_cast<long long>(took), (ticks_last - ticks_before) * 1000 / ticks_per_second);
    EXPECT_LT(ticks_last - ticks_before, ticks_per_second / 2) << "CPU time while the server was gone";
    // Xlib's own handling of a broken connection: a message and exit(1)
    EXPECT_TRUE(WIFEXITED(one.child.status)) << one.child.status;
    EXPECT_EQ(exit_code(one.child), 1);
    if (c.logging) {
      EXPECT_EQ(csv_fault(read_file(log)), "");
    }
  }
}

// When one run gets its SIGTERM, drawn at random.
struct SigtermMoment {
  bool before_window;  // from the log file's appearance, else from the first report
  int delay_ms;
};

TEST_F(FaultRun, SigtermAtRandomMomentsWhileLoggingEndsWithOneShutdownRecord) {
  const unsigned seed = 20261222;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> early_delay(0, 100), late_delay(0, 1500), draw(0, 4);
  int early_runs = 0;
  for (int i = 0; i < 50; ++i) {
    const SigtermMoment moment = draw(random) == 0 ? SigtermMoment{true, early_delay(random)}
                                                   : SigtermMoment{false, late_delay(random)};
    SCOPED_TRACE(testing::Message() << "run " << i << " of seed " << seed << ": SIGTERM " << moment.delay_ms
                                    << " ms after " << (moment.before_window ? "the log appeared" : "the window"));
    HopmonRun one;
    const std::string log = make_temp_dir("sigterm") + "/run.csv";
    ASSERT_TRUE(start_hopmon(one, {"--logging", log, "--interval", "0.2"}, {}, fast_ping_body, false));
    const pid_t pid = one.child.pid;
    // the earliest moment a logging run has to survive: it has decided to log
    auto triggered = [&] {
      if (moment.before_window)
        return file_exists(log) || signal_blocked(pid, SIGTERM) || signal_caught(pid, SIGTERM);
      return report_count(one) >= 1;
    };
    ASSERT_TRUE(wait_until(milliseconds(20000), triggered)) << read_file(one.child.err_path);
    early_runs += moment.before_window && report_count(one) == 0;
    std::this_thread::sleep_for(milliseconds(moment.delay_ms));  // the random moment is the point
    kill_child(one.child, SIGTERM);
    ASSERT_TRUE(wait_child(one.child, milliseconds(20000)));
    EXPECT_TRUE(WIFEXITED(one.child.status)) << "status " << one.child.status;
    EXPECT_EQ(exit_code(one.child), 0) << read_file(one.child.err_path);
    EXPECT_EQ(csv_fault(read_file(log)), "") << read_file(log);
    if (one.display) XCloseDisplay(one.display);
  }
  std::printf("50 runs, %d of them signalled before the first report\n", early_runs);
}

// Pids that are still there: a process or a zombie of that number.
std::string still_there(const std::string& pids) {
  std::istringstream lines(pids);
  std::string left;
  for (std::string line; std::getline(lines, line);)
    if (kill(std::stoi(line), 0) == 0 || errno != ESRCH) left += line + " ";
  return left;
}

// A ping that hangs for the whole run, ended by a stop signal at a random moment of its probe,
// or by the screenshot taken meanwhile: when the program has ended, that ping has too.
TEST_F(FaultRun, NoPingOutlivesTheProgram) {
  const unsigned seed = 20270103;
  std::mt19937 random(seed);
  const int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};
  std::uniform_int_distribution<int> delay(0, 1500), draw(0, 3);
  for (int i = 0; i < 24; ++i) {
    const int choice = draw(random);
    const bool screenshot = choice == 3;
    const int signal_number = screenshot ? 0 : stop_signals[choice];
    const int delay_ms = delay(random);
    SCOPED_TRACE(testing::Message() << "run " << i << " of seed " << seed << ": "
                                    << (screenshot ? "the screenshot" : strsignal(signal_number)) << " "
                                    << delay_ms << " ms into the probe");
    HopmonRun one;
    const std::string dir = make_temp_dir("pingleft");
    const std::vector<std::string> args =
        screenshot ? std::vector<std::string>{"--screenshot", dir + "/shot.png"}
                   : std::vector<std::string>{"--logging", dir + "/run.csv", "--interval", "0.2"};
    // sh's pid is the sleep's: nothing of it runs under another
    const std::string ping = "echo $$ >>\"$(dirname \"$0\")/../pings\"; exec sleep 6";
    ASSERT_TRUE(start_hopmon(one, args, {}, ping, false));
    const std::string pings = one.dir + "/pings";
    ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return !read_file(pings).empty(); }));
    if (!screenshot) {
      std::this_thread::sleep_for(milliseconds(delay_ms));  // the random moment is the point
      kill_child(one.child, signal_number);
    }
    ASSERT_TRUE(wait_child(one.child, milliseconds(20000)));
    EXPECT_TRUE(WIFEXITED(one.child.status)) << "status " << one.child.status;
    // a stop signal, or the screenshot written
    EXPECT_EQ(exit_code(one.child), 0) << read_file(one.child.err_path);
    EXPECT_EQ(still_there(read_file(pings)), "");
    if (one.display) XCloseDisplay(one.display);
  }
}

// A FIFO (or any file that would make an open wait for another process) is refused at once,
// and the stop signals keep their effect while it is tried.
TEST_F(FaultRun, AFifoAsOutputFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* option;
    int status;
    const char* message;  // after the path
  };
  const Case cases[] = {
      {"--logging", 2, "error: cannot open logging file %s: is a FIFO or socket\n"},
      {"--screenshot", 1, "error: cannot write screenshot %s: is a FIFO or socket\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string fifo = make_temp_dir("fifo") + "/out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    HopmonRun one;
    ASSERT_TRUE(start_hopmon(one, {c.option, fifo}, {}, fast_ping_body, false));
    ASSERT_TRUE(wait_child(one.child, milliseconds(20000))) << "still waiting on the FIFO";
    EXPECT_EQ(exit_code(one.child), c.status);
    char message[512];
    std::snprintf(message, sizeof message, c.message, fifo.c_str());
    EXPECT_EQ(read_file(one.child.err_path), message);
    if (one.display) XCloseDisplay(one.display);
  }
}

// Standard output on a pipe whose reader leaves: the reports stop, the window goes on.
TEST_F(FaultRun, AClosedStandardOutputDoesNotEndTheProgram) {
  const std::string dir = make_temp_dir("stdoutgone");
  const std::string fifo = dir + "/stdout";
  const std::string rounds = dir + "/rounds";
  const std::string log = dir + "/run.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // opened before the program, so that its open for writing finds a reader at once
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Launch launch;
  launch.prefix = {"sh", "-c", "exec \"$0\" \"$@\" >" + fifo};
  launch.args = {"--logging", log};
  // every probe notes its signals ignored: one line per round
  launch.ping_body = std::string(fast_ping_body) + "grep '^SigIgn:' /proc/$$/status >>" + rounds + "\n";
  ASSERT_TRUE(start_hopmon_with(run, launch));
  auto rounds_seen = [&] { return count_occurrences(read_file(rounds), "SigIgn:"); };
  // read the first 40 bytes of the report, as head -c 40 does, and leave
  std::string got;
  ASSERT_TRUE(wait_until(milliseconds(20000), [&] {
    char buffer[40];
    const ssize_t n = read(reader, buffer, sizeof buffer - got.size());
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got.size() >= 40;
  }));
  close(reader);
  // two more rounds: the report of the first of them went to the closed pipe
  const int after = rounds_seen();
  ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return rounds_seen() >= after + 2 || !child_running(run.child); }));
  ASSERT_TRUE(child_running(run.child)) << "ended with status " << run.child.status;
  EXPECT_EQ(close_hopmon(run), 0) << err();
  EXPECT_EQ(csv_fault(read_file(log)), "");
  // the probes still die of SIGPIPE when their reader leaves
  std::istringstream lines(read_file(rounds));
  for (std::string line; std::getline(lines, line);) {
    const unsigned long ignored = std::stoul(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
    EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0u) << line;
  }
}

// The window after "Show example data", once two reads 300 ms apart agree.
std::vector<unsigned long> example_picture(HopmonRun& run) {
  EXPECT_TRUE(click_at(run, 675, 562));  // Show example data
  // over the status line, where the pointer changes nothing
  EXPECT_TRUE(xdo({"mousemove", "--window", std::to_string(run.window), "900", "50"}));
  auto read = [&] { return read_pixels(run.display, run.window, 0, 0, 960, 680); };
  std::vector<unsigned long> before = read(), now;
  EXPECT_TRUE(wait_until(milliseconds(20000), [&] {
    std::this_thread::sleep_for(milliseconds(300));  // a frame in progress shows
    now = read();
    const bool same = now == before;
    before = now;
    return same;
  }));
  return now;
}

// Started with one standard stream closed, and a message due on it (a round's report on
// standard output, the ping notice on standard error): the display connection does not take
// the stream's place, and the window draws and answers as with all three open.
TEST_F(FaultRun, AStandardStreamClosedAtTheStartTakesNothingElsesPlace) {
  // a ping without its socket: the notice on standard error in the first round
  const std::string ping = "echo \"$5\" >>\"$(dirname \"$0\")/../calls\"\n"
                           "echo 'ping: socket: Operation not permitted' >&2; exit 2";
  const std::string notice = "hopmon: ping cannot run (exit status 2); timing TCP port 80 instead\n";
  Launch open_streams;
  open_streams.ping_body = ping;
  ASSERT_TRUE(start_hopmon_with(run, open_streams));
  ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return report_count(run) >= 2; }));
  const std::vector<unsigned long> want = example_picture(run);
  ASSERT_TRUE(wait_for_output(run, "example: ok"));
  EXPECT_EQ(close_hopmon(run), 0);
  EXPECT_EQ(err(), notice);

  for (int stream = 0; stream <= 2; ++stream) {
    SCOPED_TRACE(testing::Message() << "descriptor " << stream << " closed");
    HopmonRun one;
    Launch launch;
    launch.prefix = {"sh", "-c", "exec \"$0\" \"$@\" " + std::to_string(stream) + ">&-"};
    launch.ping_body = ping;
    ASSERT_TRUE(start_hopmon_with(one, launch));
    const std::string calls = one.dir + "/calls";
    // two rounds probed: the first one's report and notice are out
    ASSERT_TRUE(wait_until(milliseconds(20000), [&] {
      return count_occurrences(read_file(calls), "127.0.0.1") >= 2 || !child_running(one.child);
    }));
    ASSERT_TRUE(child_running(one.child)) << "ended with status " << one.child.status;
    const std::vector<unsigned long> got = example_picture(one);
    std::size_t differ = got.size() == want.size() ? 0 : want.size();
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "pixels unlike those of the run with the streams open";
    EXPECT_EQ(close_hopmon(one), 0);
    // what the closed stream got went nowhere; the other streams are as usual
    EXPECT_EQ(read_file(one.child.err_path), stream == 2 ? "" : notice);
    EXPECT_EQ(count_occurrences(read_file(one.child.out_path), "example: ok"), stream == 1 ? 0 : 1);
    if (one.display) XCloseDisplay(one.display);
  }
}

// pthread_create fails in the whole program (a preloaded library stands in for a system out
// of threads): a screenshot cannot be taken, a log goes on without samples.
TEST_F(FaultRun, AWorkerThatCannotStartIsReported) {
  struct Case {
    const char* name;
    bool logging, screenshot;
    const char* message;
    int status;  // -1: the program runs on
  };
  const Case cases[] = {
      {"screenshot", false, true, "error: cannot start the background worker: Resource temporarily unavailable\n", 1},
      {"screenshot and log", true, true,
       "error: cannot start the background worker: Resource temporarily unavailable\n", 1},
      {"log alone", true, false,
       "error: cannot start the background worker: Resource temporarily unavailable; the log gets no samples\n",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir("nothread");
    std::vector<std::string> args;
    if (c.logging) args.insert(args.end(), {"--logging", dir + "/run.csv", "--interval", "0.2"});
    if (c.screenshot) args.insert(args.end(), {"--screenshot", dir + "/shot.png"});
    HopmonRun one;
    // the sanitizer runtime cannot come first when another library is preloaded
    ASSERT_TRUE(start_hopmon(one, args,
                             {"LD_PRELOAD=" THREAD_START_FAILS_LIBRARY,
                              "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"},
                             fast_ping_body, c.status < 0));
    if (c.status >= 0) {
      ASSERT_TRUE(wait_child(one.child, milliseconds(20000)));
      EXPECT_EQ(exit_code(one.child), c.status);
      EXPECT_FALSE(file_exists(dir + "/shot.png"));
    } else {
      ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return report_count(one) >= 2; }));
      // nothing catches the stop signals any more: SIGTERM has its default action
      kill_child(one.child, SIGTERM);
      ASSERT_TRUE(wait_child(one.child, milliseconds(20000))) << "SIGTERM swallowed";
      EXPECT_TRUE(WIFSIGNALED(one.child.status) && WTERMSIG(one.child.status) == SIGTERM) << one.child.status;
    }
    EXPECT_EQ(read_file(one.child.err_path), c.message);
    if (c.logging) {
      const std::string text = read_file(dir + "/run.csv");
      EXPECT_EQ(count_occurrences(text, ",sample,"), 0) << text;
      EXPECT_EQ(count_occurrences(text, ",shutdown,"), c.status < 0 ? 0 : 1) << text;
    }
    if (one.display) XCloseDisplay(one.display);
  }
}

// However small the interval, the log gets at most one record a millisecond.
TEST_F(FaultRun, ATinyIntervalDoesNotFloodTheLog) {
  const std::string log = make_temp_dir("tinyinterval") + "/run.csv";
  const auto started = Clock::now();
  ASSERT_TRUE(start_hopmon(run, {"--logging", log, "--interval", "1e-300"}));
  ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return sample_lines(log) >= 1; }));
  std::this_thread::sleep_for(milliseconds(1000));  // a stretch of logging to count: the point of the test
  kill_child(run.child, SIGTERM);
  ASSERT_TRUE(wait_child(run.child, milliseconds(20000)));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(exit_code(run.child), 0) << err();
  const int samples = sample_lines(log);
  std::printf("%d samples in %.2f s\n", samples, seconds);
  // the first sample at once, then at most one per millisecond of the worker's life
  EXPECT_LE(samples, 1 + 1000 * seconds);
  EXPECT_GE(samples, 2);
  EXPECT_EQ(csv_fault(read_file(log)), "");
}

// Arrival times of sample records, polled from the file.
struct SampleWatch {
  std::string path;
  int seen = 0;
  std::vector<Clock::time_point> arrivals;
  void poll() {
    const int now = sample_lines(path);
    for (; seen < now; ++seen) arrivals.push_back(Clock::now());
  }
  bool reach(int count, milliseconds timeout) {
    return wait_until(timeout, [&] {
      poll();
      return seen >= count;
    });
  }
};

TEST_F(FaultRun, StoppedForSeveralIntervalsSamplesOnceThenKeepsTheRate) {
  SampleWatch watch;
  watch.path = make_temp_dir("stopcont") + "/run.csv";
  ASSERT_TRUE(start_hopmon(run, {"--logging", watch.path, "--interval", "0.5"}));
  ASSERT_TRUE(watch.reach(2, milliseconds(20000)));
  // stop just after a sample, so that several due samples pass while stopped
  const int before = watch.seen;
  ASSERT_TRUE(watch.reach(before + 1, milliseconds(5000)));
  kill_child(run.child, SIGSTOP);
  ASSERT_TRUE(wait_until(milliseconds(2000), [&] { return process_state(run.child.pid) == 'T'; }));
  std::this_thread::sleep_for(milliseconds(2200));  // four intervals missed: the point of the test
  watch.poll();
  const int stopped_at = watch.seen;
  EXPECT_EQ(stopped_at, before + 1) << "a sample was written while stopped";
  const auto continued = Clock::now();
  kill_child(run.child, SIGCONT);
  ASSERT_TRUE(watch.reach(stopped_at + 1, milliseconds(2000)));
  const auto first = watch.arrivals.back();
  // no catch-up: nothing more for well under one interval
  EXPECT_FALSE(wait_until(milliseconds(300), [&] {
    watch.poll();
    return watch.seen > stopped_at + 1;
  })) << "a burst of samples after the continue";
  ASSERT_TRUE(watch.reach(stopped_at + 2, milliseconds(3000)));
  const auto second = watch.arrivals.back();
  auto ms = [](Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
  std::printf("first sample %lld ms after the continue, the next %lld ms later\n",
              static_cast<long long>(ms(first - continued)), static_cast<long long>(ms(second - first)));
  // generous bounds for a loaded machine; a catch-up burst or a lost schedule is far outside them
  EXPECT_LT(ms(first - continued), 600);
  EXPECT_GE(ms(second - first), 300);
  EXPECT_LE(ms(second - first), 1000);
  EXPECT_EQ(close_hopmon(run), 0);
  EXPECT_EQ(csv_fault(read_file(watch.path)), "");
}

// A small tmpfs mounted for one test, unmounted when it ends.
struct SmallMount {
  std::string dir;
  bool mounted = false;
  SmallMount(unsigned long flags, const char* size) : dir(make_temp_dir("mount")) {
    mounted = geteuid() == 0 &&
              mount("tmpfs", dir.c_str(), "tmpfs", flags, (std::string("size=") + size + ",mode=0777").c_str()) == 0;
  }
  ~SmallMount() {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
    rmdir(dir.c_str());
  }
};

TEST_F(FaultRun, LogOnReadOnlyFileSystemIsRefusedWithStatusTwo) {
  SmallMount read_only(MS_RDONLY, "64k");
  if (!read_only.mounted) GTEST_SKIP() << "needs root and a tmpfs mount";
  const std::string path = read_only.dir + "/run.csv";
  ASSERT_TRUE(start_hopmon(run, {"--logging", path}, {}, fast_ping_body, false));
  ASSERT_TRUE(wait_child(run.child, milliseconds(20000)));
  EXPECT_EQ(exit_code(run.child), 2);
  EXPECT_EQ(err(), "error: cannot open logging file " + path + ": Read-only file system\n");
  EXPECT_FALSE(file_exists(path));
}

// Fills the file system at `dir` with one file, leaving about `spare` bytes.
void fill_file_system(const std::string& dir, long spare) {
  const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'x');
  long written = 0;
  while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) written += 4096;
  close(fd);
  if (spare > 0) {
    ASSERT_EQ(truncate((dir + "/filler").c_str(), written - spare), 0);
  }
}

// A full disk: refused at start when not even the header fits; otherwise reported once when it
// fills, with whole records only left in the file, and a failed run in the end.
TEST_F(FaultRun, LogOnFullFileSystemIsReportedOnceAndFailsTheRun) {
  struct Case {
    const char* name;
    const char* size;
    bool full_at_start;
    bool sigterm;  // else the window is closed
  };
  const Case cases[] = {
      {"full from the start", "64k", true, false},
      {"fills up while logging, window closed", "8k", false, false},
      {"fills up while logging, SIGTERM", "8k", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallMount small(0, c.size);
    if (!small.mounted) {
      GTEST_SKIP() << "needs root and a tmpfs mount";
    }
    if (c.full_at_start) fill_file_system(small.dir, 0);
    const std::string path = small.dir + "/run.csv";
    const std::string message = "error: cannot write logging file " + path + ": No space left on device\n";
    HopmonRun one;
    ASSERT_TRUE(start_hopmon(one, {"--logging", path, "--interval", "0.01"}, {}, fast_ping_body, !c.full_at_start));
    if (c.full_at_start) {
      ASSERT_TRUE(wait_child(one.child, milliseconds(20000)));
      EXPECT_EQ(exit_code(one.child), 2);
      EXPECT_EQ(read_file(one.child.err_path), message);
      if (one.display) XCloseDisplay(one.display);
      continue;
    }
    ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return !read_file(one.child.err_path).empty(); }));
    // still answering: a tick and a click are handled as usual
    const int reports = report_count(one);
    EXPECT_TRUE(wait_until(milliseconds(5000), [&] { return report_count(one) > reports; }));
    ASSERT_TRUE(click_at(one, 535, 562));  // Stop
    EXPECT_TRUE(wait_for_output(one, "hopmon: stopped after "));
    EXPECT_TRUE(child_running(one.child));
    if (c.sigterm) {
      kill_child(one.child, SIGTERM);
      ASSERT_TRUE(wait_child(one.child, milliseconds(20000)));
      EXPECT_EQ(exit_code(one.child), 2);
    } else {
      EXPECT_EQ(close_hopmon(one), 2);
    }
    EXPECT_EQ(read_file(one.child.err_path), message);
    EXPECT_EQ(csv_fault(read_file(path), false), "");
    if (one.display) XCloseDisplay(one.display);
  }
}

// A screenshot that does not fit on the disk: reported as before, and the PNG that was at the
// path stays as it was, with nothing left beside it.
TEST_F(FaultRun, ScreenshotOnAFullFileSystemLeavesTheOldFileAsItWas) {
  const std::string old_png = read_file(HOPMON_SOURCE_DIR "/docs/hopmon.png");
  ASSERT_GT(old_png.size(), 0u);
  // room for the old picture and a part of the new one (960 x 680 take 1.9 MB)
  SmallMount small(0, (std::to_string(old_png.size() / 1024 + 256) + "k").c_str());
  if (!small.mounted) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const std::string path = small.dir + "/shot.png";
  write_file(path, old_png);
  ASSERT_TRUE(start_hopmon(run, {"--screenshot", path}, {}, fast_ping_body, false));
  ASSERT_TRUE(wait_child(run.child, milliseconds(20000)));
  EXPECT_EQ(exit_code(run.child), 1);
  EXPECT_EQ(err(), "error: cannot write screenshot " + path + "\n");
  EXPECT_TRUE(read_file(path) == old_png) << "the old file was changed: " << read_file(path).size() << " bytes";
  EXPECT_EQ(run_capture({"ls", "-A", small.dir}), "shot.png\n");
}

}  // namespace

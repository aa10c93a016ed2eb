// Hostile host texts typed into the real window: shell syntax, option-like words, very long
// words, non-ASCII and control keys. Nothing may run, and the program must go on working. Such
// texts can be valid host names, so hopmon runs in a network namespace with nothing but
// loopback, and the fake ping first on PATH answers every probe.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/keysym.h>

#include "support/hopmon.h"
#include "support/keymap.h"
#include "support/launch.h"
#include "support/proc_stats.h"
#include "support/xwindow.h"

namespace {

using std::chrono::milliseconds;

const std::string bad_host = "hopmon: bad host: ";
constexpr std::size_t message_max = 511;
// every key of a 4 KiB text repaints the whole entry: the backlog takes a while
const milliseconds slow_enough(90000);
const std::string report_header =
    "HOST                         LAST      MIN      AVG      MAX  LOSS%  SPARKLINE (old -> new, X=lost)\n";

// Answers like the system ping and notes its argument count and host argument.
const std::string noting_ping_body = "echo \"$#|$5\" >> \"$(dirname \"$0\")/../ping.args\"\n" +
                                     std::string(fast_ping_body);

// One input step: text for `xdotool type`, or key names for `xdotool key`.
struct Step {
  enum Kind { type, key } kind;
  std::string text;
};

struct Case {
  const char* why;
  std::vector<Step> steps;
  std::string rejected;             // the token named in the message; empty when accepted
  std::vector<std::string> hosts;  // the rows of the first report when accepted
  bool keep_text = false;          // go on from the text that the case before left
};

// A text typed at once, rejected at `token` (the whole text when empty).
Case rejects(const char* why, const std::string& text, const std::string& token = "") {
  return {why, {{Step::type, text}}, token.empty() ? text : token, {}, false};
}
Case accepts(const char* why, const std::vector<Step>& steps, const std::vector<std::string>& hosts) {
  return {why, steps, "", hosts, false};
}
// Steps that edit the text the case before left, rejected at `token`.
Case keeps(const char* why, const std::vector<Step>& steps, const std::string& token) {
  return {why, steps, token, {}, true};
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Host names of the first complete report in `out`, or empty when none is complete yet.
std::vector<std::string> first_report_hosts(const std::string& out, std::size_t want) {
  const std::size_t at = out.find(report_header);
  if (at == std::string::npos) return {};
  std::vector<std::string> hosts;
  std::size_t line = at + report_header.size();
  while (hosts.size() < want) {
    const std::size_t end = out.find('\n', line);
    if (end == std::string::npos) return {};
    const std::string row = out.substr(line, end - line);
    hosts.push_back(row.substr(0, row.find(' ')));
    line = end + 1;
  }
  return hosts;
}

struct Hostile : testing::Test {
  HopmonRun run;
  std::string w;
  void TearDown() override {
    if (run.child.pid > 0) wait_child(run.child, milliseconds(0));
    if (run.display) XCloseDisplay(run.display);
  }
  // Example data replaces the whole text at once, however long it was; then it is erased.
  void clear_entry() {
    const int examples = count_occurrences(read_file(run.child.out_path), "example: ok");
    ASSERT_TRUE(click_at(run, 675, 562));
    ASSERT_TRUE(wait_for_output(run, "example: ok", examples + 1));
    ASSERT_TRUE(click_at(run, 360, 562));
    std::vector<std::string> erase = {"key", "--window", w, "--delay", "0", "End"};
    for (int i = 0; i < 25; ++i) erase.push_back("BackSpace");
    ASSERT_TRUE(xdo(erase));
  }
  void type_words(const std::string& text) {
    if (!text.empty()) {
      ASSERT_TRUE(xdo({"type", "--window", w, "--delay", "0", "--", text}));
    }
  }
  void enter(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (step.kind == Step::type) {
        type_words(step.text);
      } else {
        std::vector<std::string> keys = {"key", "--window", w};
        std::size_t from = 0;
        for (std::size_t to; (to = step.text.find(' ', from)) != std::string::npos; from = to + 1)
          keys.push_back(step.text.substr(from, to - from));
        keys.push_back(step.text.substr(from));
        ASSERT_TRUE(xdo(keys));
      }
    }
  }
};

TEST_F(Hostile, TypedTextsRunNothingAndTheProgramGoesOn) {
  const std::vector<std::string> prefix = private_network_prefix();
  if (prefix.empty()) GTEST_SKIP() << "needs unshare --net (as root, or in a user namespace)";
  const std::string canary = make_temp_dir("canary") + "/CANARY";
  const std::string long_name(4096, 'a');
  const std::string cut_name(255, 'a');
  // the 4 KiB name with a command in front; the message is cut to 511 bytes
  const std::string long_bad = "$(touch${IFS}CANARY)" + long_name;
  const Step home{Step::key, "Home"};
  const Case cases[] = {
      rejects("command after a semicolon", "127.0.0.1;touch${IFS}CANARY"),
      rejects("pipe", "127.0.0.1|touch${IFS}CANARY"),
      rejects("background ampersand", "127.0.0.1&touch${IFS}CANARY&"),
      rejects("command substitution", "$(touch${IFS}CANARY)"),
      rejects("backquotes", "`touch${IFS}CANARY`"),
      rejects("substitution split by a blank", "127.0.0.1 $(touch CANARY)", "$(touch"),
      rejects("backquotes split by a blank", "`touch CANARY` 127.0.0.1", "`touch"),
      rejects("output redirection would create the file", "127.0.0.1>CANARY"),
      rejects("input redirection", "127.0.0.1<CANARY"),
      rejects("looks like an option", "-c"),
      rejects("looks like a long option", "--help"),
      rejects("an option after a good host", "127.0.0.1 -W 100", "-W"),
      accepts("4 KiB name: probed under its first 255 bytes", {{Step::type, long_name}}, {cut_name}),
      keeps("4 KiB bad word: the message is cut", {home, {Step::type, "$(touch${IFS}CANARY)"}}, long_bad),
      accepts("non-ASCII characters are not typed into the text",
              {{Step::type, "127.0.0.\xc3\xa9\xc3\xbc\xe6\x97\xa5\xe2\x82\xac" "1"}}, {"127.0.0.1"}),
      accepts("control keys insert nothing",
              {{Step::type, "127.0"},
               {Step::key, "ctrl+j ctrl+m ctrl+i ctrl+h ctrl+bracketleft ctrl+backslash ctrl+c ctrl+d ctrl+z"},
               {Step::key, "Tab Escape KP_Enter ctrl+at Delete"},
               {Step::type, ".0.1"}},
              {"127.0.0.1"}),
      accepts("blanks typed on the keypad separate hosts", {{Step::type, "127.0.0.3 127.0.0.4"}},
              {"127.0.0.3", "127.0.0.4"}),
  };

  Display* keyboard = open_test_display();
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(ensure_keysym_mapped(keyboard, XK_KP_Space));
  XCloseDisplay(keyboard);
  Launch launch;
  launch.prefix = prefix;
  launch.ping_body = noting_ping_body;
  ASSERT_TRUE(start_hopmon_with(run, launch));
  w = std::to_string(run.window);
  ASSERT_TRUE(wait_until(milliseconds(20000), [&] { return report_count(run) >= 1; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (!c.keep_text) clear_entry();
    else ASSERT_TRUE(click_at(run, 360, 562));  // back into the entry, which the Refresh took the keys from
    std::vector<Step> steps = c.steps;
    for (Step& step : steps) step.text = replace_all(step.text, "CANARY", canary);
    enter(steps);
    const std::size_t out_mark = read_file(run.child.out_path).size();
    const std::size_t err_mark = read_file(run.child.err_path).size();
    ASSERT_TRUE(click_at(run, 435, 562));  // Refresh
    if (!c.rejected.empty()) {
      const std::string message =
          (bad_host + replace_all(c.rejected, "CANARY", canary)).substr(0, message_max) + "\n";
      EXPECT_TRUE(wait_until(slow_enough, [&] {
        return read_file(run.child.err_path).substr(err_mark) == message;
      })) << read_file(run.child.err_path).substr(err_mark);
    } else {
      std::vector<std::string> hosts;
      EXPECT_TRUE(wait_until(slow_enough, [&] {
        hosts = first_report_hosts(read_file(run.child.out_path).substr(out_mark), c.hosts.size());
        return !hosts.empty();
      }));
      EXPECT_EQ(hosts, c.hosts);
    }
    EXPECT_FALSE(file_exists(canary)) << "a command ran";
  }

  // still working: a valid Refresh is watched, nothing is left running, it closes normally
  clear_entry();
  enter({{Step::type, "127.0.0.2"}});
  const std::size_t out_mark = read_file(run.child.out_path).size();
  ASSERT_TRUE(click_at(run, 435, 562));
  EXPECT_TRUE(wait_until(milliseconds(20000), [&] {
    return first_report_hosts(read_file(run.child.out_path).substr(out_mark), 1) ==
           std::vector<std::string>{"127.0.0.2"};
  }));
  ASSERT_TRUE(click_at(run, 535, 562));  // Stop
  ASSERT_TRUE(wait_for_output(run, "hopmon: stopped after "));
  EXPECT_TRUE(wait_until(milliseconds(5000), [&] { return child_processes(run.child.pid) == 0; }));
  EXPECT_EQ(close_hopmon(run), 0);
  EXPECT_FALSE(file_exists(canary));
  // every probe got the host as one argument, never split or widened
  const std::string args = read_file(run.dir + "/ping.args");
  EXPECT_FALSE(args.empty());
  std::istringstream lines(args);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("5|", 0), 0u) << line;
  EXPECT_NE(args.find("5|" + cut_name + "\n"), std::string::npos);
  // standard error holds the rejections and nothing else
  const std::string err = read_file(run.child.err_path);
  EXPECT_EQ(count_occurrences(err, "\n"), count_occurrences(err, bad_host)) << err;
}

}  // namespace

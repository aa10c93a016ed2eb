#include "app/probe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/hopmon.h"
#include "support/process.h"

extern char** environ;

namespace {

TEST(ParseReplyLine, TakesTheNumberAfterTime) {
  struct Case {
    const char* line;
    bool found;
    double value;
  };
  const Case cases[] = {
      {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms", true, 0.042},
      {"time=0", true, 0},
      {"time=abc", true, 0},  // no number converts to 0
      {"time=-5 ms", true, -5},
      {"time=12.5ms", true, 12.5},
      {"PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.", false, -1},
      {"rtt min/avg/max/mdev = 0.048/0.048/0.048/0.000 ms", false, -1},
      {"", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    double value = -1;
    EXPECT_EQ(parse_reply_line(c.line, value), c.found);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
  double value = 7;
  EXPECT_FALSE(parse_reply_line(nullptr, value));
}

// A fake `ping` first on PATH for the length of one test.
class FakePing : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("probe");
    const char* path = std::getenv("PATH");
    had_path_ = path != nullptr;
    if (path) saved_path_ = path;
  }
  void TearDown() override {
    if (had_path_)
      setenv("PATH", saved_path_.c_str(), 1);
    else
      unsetenv("PATH");
  }
  void use_ping(const std::string& body) { setenv("PATH", install_fake_ping(dir_, body).c_str(), 1); }
  std::string calls_path() const { return dir_ + "/calls"; }
  // records its arguments, one bracketed word each
  void use_recording_ping(const std::string& output) {
    use_ping("printf '[%s]' \"$@\" >> " + calls_path() + "\necho; " + output);
  }
  bool ping_ran() const {
    struct stat info;
    return stat(calls_path().c_str(), &info) == 0;
  }

  std::string dir_;
  std::string saved_path_;
  bool had_path_ = false;
};

TEST_F(FakePing, ArgumentsAreOneRequestOneSecondAndTheHost) {
  use_recording_ping("echo 'time=1.5 ms'");
  EXPECT_DOUBLE_EQ(probe_host("127.0.0.1"), 1.5);
  EXPECT_EQ(read_file(calls_path()), "[-c][1][-W][1][127.0.0.1]");
}

TEST_F(FakePing, FirstReplyLineGivesTheTime) {
  struct Case {
    const char* name;
    const char* body;
    double want;
  };
  const Case cases[] = {
      {"reply", "echo '64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms'", 0.042},
      {"zero", "echo time=0", 0},
      {"no number", "echo time=abc", 0},
      {"banner first", "echo 'PING x 56(84) bytes'; echo; echo 'a time=3 ms'; echo 'time=9'", 3},
      {"more output after the reply", "echo time=2; exec yes", 2},  // closed early, not drained
      {"standard input is empty", "if read x; then echo time=9; else echo time=4; fi", 4},
      {"negative", "echo time=-5", -1},
      {"nan", "echo time=nan", -1},
      {"infinite", "echo 'time=inf ms'", -1},
      {"infinity in capitals", "echo time=INFINITY", -1},
      {"too large for a double", "echo time=1e400", -1},
      {"hexadecimal overflow", "echo time=0x1p2000", -1},
      {"huge but finite", "echo time=1e308", 1e308},
      {"no reply line", "echo 'PING x'; echo '1 packets transmitted, 0 received'; exit 1", -1},
      {"silent", "exit 2", -1},
      {"error output is not read", "echo time=5 >&2", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_ping(c.body);
    EXPECT_DOUBLE_EQ(run_ping("127.0.0.1").ms, c.want);
  }
}

TEST_F(FakePing, MissingPingGivesNoTime) {
  setenv("PATH", (dir_ + "/nowhere").c_str(), 1);
  EXPECT_EQ(run_ping("127.0.0.1").ms, -1);
}

TEST_F(FakePing, NoTimeFallsBackToTcp) {
  // whether anything listens on port 80 here is not ours to assume
  const bool port_80_open = probe_tcp("127.0.0.1", "80") >= 0;
  for (const char* reply : {"-5", "nan", "inf", "-inf"}) {
    SCOPED_TRACE(reply);
    use_ping(std::string("echo time=") + reply + " ms");
    const double result = probe_host("127.0.0.1");
    EXPECT_TRUE(std::isfinite(result));
    EXPECT_EQ(result >= 0, port_80_open);
  }
}

TEST_F(FakePing, RunsInTheCLocaleWithTheRestOfTheEnvironmentAsItWas) {
  // the environment ping was started with, one variable a line, as the kernel handed it over
  use_ping("tr '\\0' '\\n' < /proc/$$/environ > " + dir_ + "/environ\n" + translated_ping_body);
  const std::string path = std::string("PATH=") + std::getenv("PATH");
  struct Case {
    const char* name;
    std::vector<std::string> ours;
    std::string theirs;
  };
  const Case cases[] = {
      {"no locale set", {path, "HOME=/nowhere"}, path + "\nHOME=/nowhere\nLC_ALL=C\n"},
      {"German by LANG and LANGUAGE",
       {"LANG=de_DE.UTF-8", path, "LANGUAGE=de:en", "LC_NUMERIC=de_DE.UTF-8"},
       "LANG=de_DE.UTF-8\n" + path + "\nLANGUAGE=de:en\nLC_NUMERIC=de_DE.UTF-8\nLC_ALL=C\n"},
      // a second entry of the same name would be the one some programs read
      {"German by LC_ALL, given twice", {"LC_ALL=de_DE.UTF-8", path, "LC_ALL=de_DE.UTF-8"}, path + "\nLC_ALL=C\n"},
      {"the C locale already", {path, "LC_ALL=C"}, path + "\nLC_ALL=C\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> strings = c.ours;
    std::vector<char*> ours;
    for (std::string& variable : strings) ours.push_back(variable.data());
    ours.push_back(nullptr);
    char** const saved = environ;
    environ = ours.data();
    const PingRun run = run_ping("127.0.0.1");
    environ = saved;
    EXPECT_DOUBLE_EQ(run.ms, 0.042);
    EXPECT_EQ(read_file(dir_ + "/environ"), c.theirs);
  }
}

// What pings print when they may not open their socket, and what they print for one host
// they cannot reach; the iputils lines as its ping 20221126 prints them.
TEST(SaysSocketRefused, OnlyForASocketThatMayNotBeOpened) {
  struct Case {
    const char* error_output;
    bool refused;
  };
  const Case cases[] = {
      // iputils, an ordinary user without cap_net_raw and outside ping_group_range
      {"ping: socktype: SOCK_RAW\nping: socket: Operation not permitted\n"
       "ping: => missing cap_net_raw+p capability or setuid?\n",
       true},
      {"ping: socket: Permission denied\n", true},                     // older iputils
      {"ping: icmp open socket: Operation not permitted\n", true},     // older still
      {"ping: Lacking privilege for icmp socket.\n", true},            // inetutils
      {"ping: permission denied (are you root?)\n", true},             // busybox
      {"PING: SOCKET: OPERATION NOT PERMITTED\n", true},
      // one host, ping itself fine
      {"ping: connect: Network is unreachable\n", false},
      {"ping: unknown.test: Name or service not known\n", false},
      {"ping: sendmsg: Operation not permitted\n", false},            // a firewall's refusal
      {"ping: sendmsg: Permission denied\n", false},
      {"ping: socket: Address family not supported by protocol\n", false},  // no IPv6 here
      {"ping: socket\nOperation not permitted\n", false},             // not one line
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_output);
    EXPECT_EQ(says_socket_refused(c.error_output), c.refused);
  }
}

TEST_F(FakePing, ANoticeOnlyWhenPingCannotBeUsed) {
  const std::string tail = "; timing TCP port 80 instead";
  struct Case {
    const char* name;
    const char* body;  // null: no ping on PATH at all; "": a ping that may not be run
    std::string notice;
  };
  const Case cases[] = {
      {"no reply", "echo 'PING x'; echo '1 packets transmitted, 0 received'; exit 1", ""},
      {"no socket", "echo 'ping: socket: Operation not permitted' >&2; exit 2",
       "hopmon: ping cannot run (exit status 2)" + tail},
      {"no socket, as iputils says it in full",
       "echo 'ping: socktype: SOCK_RAW' >&2; echo 'ping: socket: Operation not permitted' >&2\n"
       "echo 'ping: => missing cap_net_raw+p capability or setuid?' >&2; exit 2",
       "hopmon: ping cannot run (exit status 2)" + tail},
      {"no socket, exit status 1", "echo 'ping: permission denied (are you root?)' >&2; exit 1",
       "hopmon: ping cannot run (exit status 1)" + tail},
      // a failure for this one host: ping goes on working for others
      {"no route", "echo 'ping: connect: Network is unreachable' >&2; exit 2", ""},
      {"refused by a firewall", "echo 'PING x'; echo 'ping: sendmsg: Operation not permitted' >&2; exit 1", ""},
      // an error status alone says nothing about the socket
      {"status 2 without a word", "exit 2", ""},
      {"some other error status", "exit 3", ""},
      {"the socket message on standard output", "echo 'ping: socket: Operation not permitted'; exit 2", ""},
      {"a flood of error output", "yes 'ping: sendmsg: No buffer space available' | head -c 200000 >&2; exit 1",
       ""},
      {"a reply, whatever the status", "echo time=1; exit 2", ""},
      {"a reply beside a socket message", "echo 'ping: socket: Operation not permitted' >&2; echo time=1", ""},
      {"no reply line, status 0", "echo hello", ""},
      {"a socket message, status 0", "echo 'ping: socket: Operation not permitted' >&2", ""},
      {"killed", "echo 'ping: socket: Operation not permitted' >&2; kill -9 $$", ""},
      {"not installed", nullptr, "hopmon: ping not found" + tail},
      {"not executable", "", "hopmon: ping cannot be started (Permission denied)" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.body) {
      setenv("PATH", (dir_ + "/nowhere").c_str(), 1);
    } else if (!*c.body) {
      mkdir((dir_ + "/plain").c_str(), 0755);
      write_file(dir_ + "/plain/ping", "#!/bin/sh\necho time=1\n", false);
      setenv("PATH", (dir_ + "/plain").c_str(), 1);
    } else {
      use_ping(c.body);
    }
    const PingRun run = run_ping("127.0.0.1");
    EXPECT_EQ(ping_failure_notice(run), c.notice);
    if (!c.notice.empty()) {
      EXPECT_EQ(run.ms, -1);
    }
  }
}

TEST_F(FakePing, BadHostIsRefusedWithoutRunningAnything) {
  use_recording_ping("echo time=1");
  for (const char* host : {"bad;rm", "-c", "a b", "$(touch x)", "", "127.0.0.1|id"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(probe_host(host), -1);
  }
  EXPECT_EQ(probe_host(nullptr), -1);
  EXPECT_FALSE(ping_ran());
}

int open_descriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  while (dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.') ++count;
  closedir(fds);
  return count;
}

TEST_F(FakePing, LeavesNoChildAndNoDescriptor) {
  // the fake names are only passed to ping, never resolved
  use_ping(
      "case \"$5\" in\n"
      "  reply) echo time=1 ;;\n"
      "  flood) echo time=1; exec yes ;;\n"
      "  negative) echo time=-1 ;;\n"
      "  *) ;;\n"
      "esac");
  const int before = open_descriptors();
  const char* hosts[] = {"reply", "flood", "negative", "silent"};
  for (int i = 0; i < 200; ++i) run_ping(hosts[i % 4]);
  setenv("PATH", (dir_ + "/nowhere").c_str(), 1);
  run_ping("reply");
  EXPECT_EQ(open_descriptors(), before);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A loopback TCP socket on an ephemeral port, listening or only bound.
struct LoopbackPort {
  int fd = -1;
  std::string port;

  explicit LoopbackPort(bool listening) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    if (listening) listen(fd, 4);
    port = std::to_string(ntohs(address.sin_port));
  }
  ~LoopbackPort() {
    if (fd >= 0) close(fd);
  }
};

TEST(ProbeTcp, TimesAConnectToAListener) {
  LoopbackPort listener(true);
  ASSERT_FALSE(listener.port.empty());
  const int before = open_descriptors();
  const double ms = probe_tcp("127.0.0.1", listener.port.c_str());
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(open_descriptors(), before);
}

TEST(ProbeTcp, RefusedOrUnresolvedIsLost) {
  LoopbackPort closed(false);  // bound, so no one else takes it, but not listening
  ASSERT_FALSE(closed.port.empty());
  const int before = open_descriptors();
  EXPECT_EQ(probe_tcp("127.0.0.1", closed.port.c_str()), -1);
  EXPECT_EQ(probe_tcp("127.0.0.1", "no-such-service"), -1);
  EXPECT_EQ(open_descriptors(), before);
}

// A new network namespace starts with its loopback interface down.
bool bring_loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  bool up = ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
  loopback.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
  close(fd);
  return up;
}

// Writes `text` into a /proc file of this process.
bool write_proc(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// A private network and mount table; an ordinary user gets them inside a user namespace of
// its own, where it is root.
bool unshare_network_and_mounts() {
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) == 0) return true;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  return errno == EPERM && unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) == 0 &&
         write_proc("/proc/self/setgroups", "deny") &&
         write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Runs `body` in a child process with a private network (its own loopback, brought up) and a
// private mount table where `hosts` stands as /etc/hosts. Returns the line the body produced,
// or "skip: ..." where the system does not let us, or "fail: ..." for a setup error.
std::string in_private_network(const std::string& hosts, const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "fail: pipe";
  const pid_t pid = fork();
  if (pid < 0) return "fail: fork";
  if (pid == 0) {
    close(ends[0]);
    std::string line;
    if (!unshare_network_and_mounts()) {
      line = std::string("skip: no private network and mount table (") + std::strerror(errno) + ")";
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
      line = std::string("fail: private /etc/hosts (") + std::strerror(errno) + ")";
    } else {
      line = bring_loopback_up() ? body() : "fail: loopback down";
    }
    ssize_t written = write(ends[1], line.data(), line.size());
    (void)written;
    _exit(0);
  }
  close(ends[1]);
  std::string line;
  char buffer[256];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) line.append(buffer, n);
  close(ends[0]);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return line;
}

// A socket listening on address:80. With a backlog of 0 and one connection waiting in it, the
// queue is full: later connects get no answer, as from a host that drops them.
int listen_on_port_80(const sockaddr* address, socklen_t length, int backlog) {
  const int fd = socket(address->sa_family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (bind(fd, address, length) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(FakePing, SeveralAddressesAreTriedInOrderAndTimedFromTheFirst) {
  use_ping("exit 1");  // no reply: stage 2 on port 80
  const std::string hosts = dir_ + "/hosts";
  write_file(hosts, "127.0.0.1 localhost\n127.0.0.2 several.test\n127.0.0.3 several.test\n127.0.0.4 several.test\n");
  const std::string line = in_private_network(hosts, [] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo("several.test", "80", &hints, &list) != 0) return std::string("fail: several.test unresolved");
    std::vector<const addrinfo*> addresses;
    for (const addrinfo* a = list; a; a = a->ai_next) addresses.push_back(a);
    std::string result = "fail: want 3 addresses, got " + std::to_string(addresses.size());
    if (addresses.size() == 3) {
      // in the order the probe meets them: silent, refusing (nothing there), accepting
      const int silent = listen_on_port_80(addresses[0]->ai_addr, addresses[0]->ai_addrlen, 0);
      const int waiting = socket(AF_INET, SOCK_STREAM, 0);
      const int accepting = listen_on_port_80(addresses[2]->ai_addr, addresses[2]->ai_addrlen, 4);
      if (silent < 0 || waiting < 0 || accepting < 0 ||
          connect(waiting, addresses[0]->ai_addr, addresses[0]->ai_addrlen) != 0)
        result = std::string("fail: listeners (") + std::strerror(errno) + ")";
      else
        result = "time " + std::to_string(probe_host("several.test"));
      for (int fd : {silent, waiting, accepting})
        if (fd >= 0) close(fd);
    }
    freeaddrinfo(list);
    return result;
  });
  if (line.rfind("skip: ", 0) == 0) GTEST_SKIP() << line;
  ASSERT_EQ(line.rfind("time ", 0), 0u) << line;
  const double ms = std::stod(line.substr(5));
  // one second unanswered on the first address, a refusal at once on the second, then the
  // connect: all of it counted from before the first attempt
  EXPECT_GE(ms, 900) << line;
  EXPECT_LT(ms, 1900) << line;
}

TEST_F(FakePing, NoticeOnlyWhereTcpIsTimedInstead) {
  // iputils exits with 2 both without the right to open its socket and for an unknown name
  use_ping("echo 'ping: socket: Operation not permitted' >&2; exit 2");
  const std::string hosts = dir_ + "/hosts";
  write_file(hosts, "127.0.0.1 localhost\n");
  const std::string line = in_private_network(hosts, [] {
    std::string line;
    // an unknown name is no fault of ping's, and no TCP is timed for it
    for (const char* host : {"unknown.test", "localhost"}) {
      std::string notice = "none";
      const double ms = probe_host(host, &notice);
      line += std::to_string(static_cast<int>(ms)) + " [" + notice + "] ";
    }
    return line;
  });
  if (line.rfind("skip: ", 0) == 0) GTEST_SKIP() << line;
  // nothing listens on port 80 there
  EXPECT_EQ(line, "-1 [none] -1 [hopmon: ping cannot run (exit status 2); timing TCP port 80 instead] ");
}

// The system's ping in a network of loopback alone, where 192.0.2.1 (TEST-NET-1) has no route,
// so that nothing is sent: it fails for that host at once, with status 2, and answers for
// 127.0.0.1. Ping works; nothing says otherwise.
TEST_F(FakePing, AHostWithoutARouteIsNoFaultOfPing) {
  const char* path = std::getenv("PATH");
  if (find_on_path("ping", path ? path : "").find('/') == std::string::npos) GTEST_SKIP() << "no ping on PATH";
  const std::string hosts = dir_ + "/hosts";
  write_file(hosts, "127.0.0.1 localhost\n");
  const std::string line = in_private_network(hosts, [] {
    std::string line;
    for (const char* host : {"192.0.2.1", "127.0.0.1"}) {
      const PingRun run = run_ping(host);
      std::string notice = "none";
      const double ms = probe_host(host, &notice);
      line += std::string(host) + " status " + std::to_string(run.exit_status) + " [" + notice + "] " +
              (ms >= 0 ? "time" : "lost") + "; ";
    }
    return line;
  });
  if (line.rfind("skip: ", 0) == 0) GTEST_SKIP() << line;
  EXPECT_EQ(line, "192.0.2.1 status 2 [] lost; 127.0.0.1 status -1 [none] time; ");
}

}  // namespace

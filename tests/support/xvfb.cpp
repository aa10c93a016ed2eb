/*
 * Starts and stops Xvfb servers and keeps one that the test program shares. Xvfb reports its
 * display number through a pipe, and reading it doubles as the wait for readiness, so clients can
 * connect once start_xvfb returns true. A positive pid marks a running server, and stop_xvfb
 * resets it to -1. The refusing kind is the same server with a library preloaded, switched by
 * writing or removing its control file.
 */
#include "support/xvfb.h"

#include "support/process.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

bool start_xvfb(Xvfb& server, const std::string& screen, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // The write end keeps its number in the child, since pipe sets no close-on-exec flag, so the
  // number can be passed as text.
  std::string fd_text = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-nolisten", "tcp",
                        "-screen", "0", screen.c_str(), "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  std::vector<std::string> vars = merged_environment(env);
  std::vector<char*> env_pointers;
  for (std::string& v : vars) env_pointers.push_back(v.data());
  env_pointers.push_back(nullptr);
  int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end must be closed, or read would see no end of file when Xvfb dies
  // early and the loop would run to its deadline.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  // Xvfb writes the display number it chose once it accepts connections
  std::string digits;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // The short poll brings the loop back to its deadline check while Xvfb is silent.
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    // The newline ends the number: "12" and a newline give number 12 and name ":12".
    if (c == '\n') break;
    digits += c;
  }
  close(fds[0]);
  if (digits.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
  }
  server.pid = pid;
  server.number = std::atoi(digits.c_str());
  server.name = ":" + digits;
  return true;
}

void stop_xvfb(Xvfb& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  // The server has about 2 seconds (100 times 20 ms) to end on SIGTERM before it is killed.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) {
      server.pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
  server.pid = -1;
}

bool start_refusing_xvfb(RefusingXvfb& server, const std::string& screen) {
  server.control = make_temp_dir("refusing") + "/refuse";
  // This must come before the start: if make_temp_dir fell back to /tmp, an old control file could
  // be there.
  allow_pixmaps(server);
  return start_xvfb(server.server, screen,
                    {"LD_PRELOAD=" PIXMAPS_REFUSED_LIBRARY, "PIXMAPS_REFUSED_FILE=" + server.control});
}

void stop_refusing_xvfb(RefusingXvfb& server) { stop_xvfb(server.server); }

void refuse_pixmaps(const RefusingXvfb& server, long least_bytes) {
  write_file(server.control, std::to_string(least_bytes));
}

void allow_pixmaps(const RefusingXvfb& server) { unlink(server.control.c_str()); }

namespace {
Xvfb shared_server;
void stop_shared() { stop_xvfb(shared_server); }
}  // namespace

const Xvfb& shared_xvfb() {
  if (shared_server.pid < 0) {
    if (!start_xvfb(shared_server)) {
      std::fprintf(stderr, "cannot start Xvfb\n");
      std::abort();
    }
    // Children spawned later and XOpenDisplay(nullptr) find the server through this variable.
    setenv("DISPLAY", shared_server.name.c_str(), 1);
    std::atexit(stop_shared);
  }
  return shared_server;
}

// The running child is recorded under a mutex from its start until it has been reaped, so that
// the exit path, on whatever thread, either kills and reaps it or finds it reaped already.
#include "shell/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/wait.h>

namespace {

struct OwnedChildren {
  std::mutex mutex;
  pid_t running = 0;
  bool ended = false;  // the process is on its way out
};

OwnedChildren owned_children;

pid_t wait_for(pid_t pid, int* status, int options) {
  pid_t result;
  while ((result = waitpid(pid, status, options)) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace

int spawn_owned_child(pid_t& pid, const char* file, const posix_spawn_file_actions_t* actions,
                      const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  static const bool ended_at_exit = std::atexit(end_owned_children) == 0;
  (void)ended_at_exit;
  std::lock_guard<std::mutex> hold(owned_children.mutex);
  if (owned_children.ended) return ECANCELED;
  const int error = posix_spawnp(&pid, file, actions, attributes, argv, envp);
  if (error == 0) owned_children.running = pid;
  return error;
}

int reap_owned_child(pid_t pid) {
  // waited for without reaping: while it is recorded, its pid must not pass to a new process
  // that the exit path would then kill
  siginfo_t info;
  while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> hold(owned_children.mutex);
  int status = 0;
  const pid_t reaped = wait_for(pid, &status, 0);
  if (owned_children.running == pid) owned_children.running = 0;
  return reaped == pid ? status : -1;
}

void end_owned_children() {
  std::lock_guard<std::mutex> hold(owned_children.mutex);
  owned_children.ended = true;
  if (owned_children.running <= 0) return;
  kill(owned_children.running, SIGKILL);
  wait_for(owned_children.running, nullptr, 0);
  owned_children.running = 0;
}

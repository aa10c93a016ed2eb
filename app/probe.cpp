// Latency probe. Stage 1 runs `ping -c 1 -W 1 HOST` found on PATH, never through a shell,
// in the C locale, and takes the first "time=" of its output; stage 2 times a non-blocking
// TCP connect.
#include "app/probe.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/hosts.h"
#include "shell/child_process.h"
#include "shell/clock.h"

extern char** environ;

namespace {

constexpr char reply_marker[] = "time=";
constexpr int line_size = 512;

constexpr char locale_variable[] = "LC_ALL=";
// enough for ping's few lines of error output
constexpr std::size_t error_output_size = 4096;

// The exit status, or -1 when the child did not exit by itself.
int reap(pid_t pid) {
  const int status = reap_owned_child(pid);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Our environment with LC_ALL=C in place of any LC_ALL, so that a translated ping prints the
// "time=" and the decimal point the parser reads. Made for the child alone: setenv is not safe
// while the worker thread runs.
std::vector<char*> c_locale_environment() {
  static char c_locale[] = "LC_ALL=C";
  std::vector<char*> variables;
  for (char** variable = environ; *variable; ++variable)
    if (std::strncmp(*variable, locale_variable, sizeof locale_variable - 1) != 0) variables.push_back(*variable);
  variables.push_back(c_locale);
  variables.push_back(nullptr);
  return variables;
}

// A descriptor of ours above the standard streams, from which the child's are made: the
// original is closed. -1 when none is left.
int above_standard_streams(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// A close-on-exec pipe with both ends above the standard streams.
bool make_pipe(int ends[2], int flags) {
  if (pipe2(ends, O_CLOEXEC | flags) != 0) return false;
  ends[0] = above_standard_streams(ends[0]);
  ends[1] = above_standard_streams(ends[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) close(ends[i]);
  return false;
}

// The read ends of a running ping's output and error output.
struct PingPipes {
  int output = -1;
  int errors = -1;
};

// Starts ping with its output and error output on pipes; false with the reason in `error`
// (nothing left open). The error pipe never blocks the writer: ping's few lines of it are
// read once it has ended, and a flood of them is cut off rather than waited for.
bool spawn_ping(const char* host, pid_t& pid, PingPipes& pipes, int& error) {
  int output[2];
  int errors[2];
  if (!make_pipe(output, 0)) {
    error = errno;
    return false;
  }
  if (!make_pipe(errors, O_NONBLOCK)) {
    error = errno;
    close(output[0]);
    close(output[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // the child must die of SIGPIPE when we stop reading early, whatever we inherited
  sigset_t defaults;
  sigset_t no_mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char program[] = "ping";
  char count_flag[] = "-c";
  char count[] = "1";
  char wait_flag[] = "-W";
  char wait[] = "1";
  char* argv[] = {program, count_flag, count, wait_flag, wait, const_cast<char*>(host), nullptr};
  std::vector<char*> environment = c_locale_environment();
  error = spawn_owned_child(pid, program, &actions, &attributes, argv, environment.data());

  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  close(errors[1]);
  if (error != 0) {
    close(output[0]);
    close(errors[0]);
    return false;
  }
  pipes.output = output[0];
  pipes.errors = errors[0];
  return true;
}

// What is in the error pipe of a ping that has ended, up to a few lines' worth; the pipe is
// closed.
std::string take_error_output(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n = 0;
  while (text.size() < error_output_size && ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Reads lines up to the first reply; the stream is closed before the child is reaped. Without
// a reply, `exit_status` is how the child ended.
bool read_reply(int fd, pid_t pid, double& value, int& exit_status) {
  FILE* output = fdopen(fd, "r");
  if (!output) {
    close(fd);
    reap(pid);
    return false;
  }
  char line[line_size];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, output)) found = parse_reply_line(line, value);
  std::fclose(output);
  const int status = reap(pid);
  if (!found) exit_status = status;
  return found;
}

// One address of stage 2: true, with the end time, when the connect completed within a second.
bool connect_within_second(const addrinfo* address, double& t1) {
  const int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
  if (fd < 0) return false;
  bool connected = false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS && fd < FD_SETSIZE) {  // FD_SET beyond FD_SETSIZE overflows
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(fd, &writable);
      timeval timeout{1, 0};
      if (select(fd + 1, nullptr, &writable, nullptr, &timeout) > 0 && FD_ISSET(fd, &writable)) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      }
    }
  }
  if (connected) t1 = monotonic_seconds();
  close(fd);
  return connected;
}

// The host's stream addresses for `port`, any family; null when it does not resolve.
addrinfo* resolve(const char* host, const char* port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  return getaddrinfo(host, port, &hints, &addresses) == 0 ? addresses : nullptr;
}

// Stage 2 over the addresses in order, which it frees; -1 when none connects within its second.
double first_connect_ms(addrinfo* addresses) {
  // one start for all addresses: a later address pays for the failed ones
  const double t0 = monotonic_seconds();
  double result = -1;
  for (const addrinfo* address = addresses; address && result < 0; address = address->ai_next) {
    double t1 = 0;
    if (connect_within_second(address, t1)) result = (t1 - t0) * 1000;
  }
  freeaddrinfo(addresses);
  return result;
}

}  // namespace

bool parse_reply_line(const char* line, double& value) {
  const char* marker = line ? std::strstr(line, reply_marker) : nullptr;
  if (!marker) return false;
  value = std::strtod(marker + sizeof reply_marker - 1, nullptr);
  return true;
}

bool says_socket_refused(const std::string& error_output) {
  std::string text = error_output;
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    auto has = [&](const char* words) { return line.find(words) != std::string::npos; };
    if (has("socket") && (has("operation not permitted") || has("permission denied"))) return true;
    if (has("lacking privilege") || has("cap_net_raw") || has("are you root")) return true;
  }
  return false;
}

PingRun run_ping(const char* host) {
  PingRun run;
  pid_t pid = -1;
  PingPipes pipes;
  if (!spawn_ping(host, pid, pipes, run.start_error)) return run;
  double value = -1;
  const bool replied = read_reply(pipes.output, pid, value, run.exit_status);
  // the child has been reaped: all it wrote to the error pipe is there
  const std::string errors = take_error_output(pipes.errors);
  // NaN and infinity ("time=inf", or a number too large for a double) are no time either
  if (replied && std::isfinite(value) && value >= 0) run.ms = value;
  run.socket_refused = !replied && run.exit_status > 0 && says_socket_refused(errors);
  return run;
}

std::string ping_failure_notice(const PingRun& run) {
  std::string reason;
  if (run.start_error == ENOENT)
    reason = "ping not found";
  else if (run.start_error != 0)
    reason = std::string("ping cannot be started (") + std::strerror(run.start_error) + ")";
  else if (run.socket_refused)
    reason = "ping cannot run (exit status " + std::to_string(run.exit_status) + ")";
  else
    return "";
  return "hopmon: " + reason + "; timing TCP port 80 instead";
}

double probe_tcp(const char* host, const char* port) {
  addrinfo* addresses = resolve(host, port);
  return addresses ? first_connect_ms(addresses) : -1;
}

double probe_host(const char* host, std::string* ping_notice) {
  if (!is_valid_host(host)) return -1;
  const PingRun ping = run_ping(host);
  if (ping.ms >= 0) return ping.ms;
  addrinfo* addresses = resolve(host, "80");
  if (!addresses) return -1;
  // only for a name that resolves: ping also fails with status 2 for a name it cannot resolve,
  // which is no fault of ping's
  if (ping_notice) *ping_notice = ping_failure_notice(ping);
  return first_connect_ms(addresses);
}

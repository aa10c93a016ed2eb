/*
 * Spawns child processes and follows each through its Child record, from spawn_child to the
 * reaping in child_running or wait_child. A positive pid means not yet reaped; reaping stores the
 * status and sets the pid to -1, so a number the system may have reused is not waited for or
 * signalled. exit_code has a result only after that. wait_until is the polling loop under
 * wait_child, and run_capture joins the steps for a single command.
 */
#include "support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <algorithm>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// The map holds the latest entry of each name and the vector the order in which names first
// appeared, so an override keeps the place of the variable it replaces.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (!vars.count(name)) order.push_back(name);
    vars[name] = entry;
  }
  for (const std::string& entry : extra) {
    std::string name = entry.substr(0, entry.find('='));
    if (!vars.count(name)) order.push_back(name);
    vars[name] = entry;
  }
  std::vector<std::string> out;
  for (const std::string& name : order) {
    const std::string& entry = vars[name];
    // Only an empty entry that comes from extra is dropped; a variable inherited as "NAME=" stays.
    // For "LANG=" the sizes are 5 and 4 + 1.
    if (entry.size() == name.size() + 1 && entry.back() == '=' &&
        std::find(extra.begin(), extra.end(), entry) != extra.end())
      continue;  // "NAME=" in extra removes the variable
    out.push_back(entry);
  }
  return out;
}

namespace {

// The pointers lead into the strings, which must outlive them and stay unchanged; the null at the
// end is what posix_spawn stops at.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string make_temp_dir(const std::string& tag) {
  std::string pattern = "/tmp/hopmon-" + tag + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
  buffer.push_back('\0');
  char* made = mkdtemp(buffer.data());
  return made ? std::string(made) : std::string("/tmp");
}

std::string find_on_path(const std::string& program, const std::string& path_value) {
  if (program.find('/') != std::string::npos) return program;
  std::stringstream dirs(path_value);
  for (std::string d; std::getline(dirs, d, ':');) {
    // An empty PATH entry, as in "/bin::/usr/bin", stands for the current folder.
    const std::string candidate = (d.empty() ? "." : d) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

bool spawn_child(Child& child, const std::vector<std::string>& argv,
                 const std::vector<std::string>& env, const std::string& dir) {
  // Numbering the files across the whole test program lets several children share one folder
  // without overwriting each other's output.
  static int counter = 0;
  ++counter;
  child.out_path = dir + "/stdout." + std::to_string(counter);
  child.err_path = dir + "/stderr." + std::to_string(counter);
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = merged_environment(env);
  std::vector<char*> arg_ptrs = pointers(args);
  std::vector<char*> env_ptrs = pointers(vars);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input gets end of file at once instead of waiting on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, child.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // look the program up on the child's PATH, not ours
  std::string path_value;
  for (const std::string& v : vars)
    if (v.rfind("PATH=", 0) == 0) path_value = v.substr(5);
  const std::string program = find_on_path(argv[0], path_value);
  pid_t pid = -1;
  // The child still sees argv[0] as the caller wrote it; only the file to run is the path that was
  // found.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  child.pid = pid;
  child.status = -1;
  return true;
}

bool child_running(Child& child) {
  if (child.pid <= 0) return false;
  int status = 0;
  // waitpid gives 0 while the child runs and its pid once it has ended, which also reaps it, so
  // the status must be kept now.
  pid_t r = waitpid(child.pid, &status, WNOHANG);
  if (r == child.pid) {
    child.status = status;
    child.pid = -1;
    return false;
  }
  return true;
}

bool wait_child(Child& child, std::chrono::milliseconds timeout) {
  bool ended = wait_until(timeout, [&] { return !child_running(child); });
  if (!ended) {
    kill_child(child, SIGKILL);
    // The pid is still set here, because kill_child only sends the signal. SIGKILL cannot be
    // caught, so the blocking wait ends and leaves no zombie.
    if (child.pid > 0) {
      int status = 0;
      waitpid(child.pid, &status, 0);
      child.status = status;
      child.pid = -1;
    }
  }
  return ended;
}

void kill_child(Child& child, int signal_number) {
  // The check matters: kill with pid -1 would signal every process this user may signal.
  if (child.pid > 0) kill(child.pid, signal_number);
}

int exit_code(const Child& child) {
  // A status of 768 is exit code 3; a status of 9 is death by SIGKILL and gives -1, as does a
  // child not yet reaped.
  if (child.status < 0 || !WIFEXITED(child.status)) return -1;
  return WEXITSTATUS(child.status);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so callers can poll before it exists.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text, bool executable) {
  {
    // The inner block closes the stream, so the text is written out before the file is made
    // executable and run.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  if (executable) chmod(path.c_str(), 0755);
}

bool wait_until(std::chrono::milliseconds timeout, const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout, and once more after the last sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string run_capture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        int* exit_status) {
  std::string dir = make_temp_dir("run");
  Child child;
  if (!spawn_child(child, argv, env, dir)) {
    if (exit_status) *exit_status = -1;
    return "";
  }
  // A command killed after the 60 seconds reports -1, but what it printed until then is still
  // returned.
  wait_child(child, std::chrono::seconds(60));
  if (exit_status) *exit_status = exit_code(child);
  std::string out = read_file(child.out_path);
  // rmdir removes only an empty folder, so both files go first.
  unlink(child.out_path.c_str());
  unlink(child.err_path.c_str());
  rmdir(dir.c_str());
  return out;
}

std::string host_name() {
  // The extra zeroed byte is kept out of the size passed on, so the name stays terminated even if
  // it is cut short.
  char host[HOST_NAME_MAX + 1] = {};
  return gethostname(host, sizeof host - 1) == 0 ? host : "";
}

std::string install_fake_ping(const std::string& dir, const std::string& body) {
  std::string bin = dir + "/bin";
  mkdir(bin.c_str(), 0755);
  write_file(bin + "/ping", "#!/bin/sh\n" + body + "\n", true);
  const char* path = std::getenv("PATH");
  return bin + ":" + (path ? path : "/usr/bin:/bin");
}

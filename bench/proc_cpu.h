// CPU time and memory of a process read from /proc, for the benchmarks that set the program's
// cost beside the X server's: nanosecond CPU time summed over every thread (schedstat), and the
// resident set.
#pragma once
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Run time of every thread of `pid` in nanoseconds; 0 when /proc cannot be read.
inline std::int64_t process_cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  std::int64_t total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::FILE* file = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
    if (!file) continue;
    long long ns = 0;
    if (std::fscanf(file, "%lld", &ns) == 1) total += ns;
    std::fclose(file);
  }
  closedir(dir);
  return total;
}

// A field of /proc/PID/status in KiB ("VmRSS", "RssAnon", "RssFile"); -1 when it cannot be read.
inline long process_status_kib(pid_t pid, const std::string& field) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!file) return -1;
  const std::string format = field + ": %ld";
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, file))
    if (std::sscanf(line, format.c_str(), &kib) == 1) break;
  std::fclose(file);
  return kib;
}

inline long process_rss_kib(pid_t pid) { return process_status_kib(pid, "VmRSS"); }

// Client and server CPU over an interval, started at construction.
struct CpuSpan {
  pid_t server;
  std::int64_t client_start;
  std::int64_t server_start;
  explicit CpuSpan(pid_t server_pid)
      : server(server_pid), client_start(process_cpu_ns(getpid())), server_start(process_cpu_ns(server_pid)) {}
  double client_ns() const { return static_cast<double>(process_cpu_ns(getpid()) - client_start); }
  double server_ns() const { return static_cast<double>(process_cpu_ns(server) - server_start); }
};

/*
 * Answers questions about a running process from the text files under /proc. Every call reads them
 * afresh, so two answers may describe different moments. When the text holds no usable field, the
 * numeric readers return -1, the state is '?' and the signal checks are false.
 */
#include "support/proc_stats.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

#include "support/process.h"

namespace {

std::string proc_path(pid_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

// The text after "NAME:" on its line of /proc/PID/status, or empty.
std::string status_field(pid_t pid, const std::string& name) {
  const std::string text = read_file(proc_path(pid, "status"));
  const std::string key = "\n" + name + ":";
  // The name has to begin a line, or "Pid" would also be found inside "PPid:". The first line has
  // no newline before it and is tested separately.
  std::size_t at = text.rfind(name + ":", 0) == 0 ? 0 : text.find(key);
  if (at == std::string::npos) return "";
  at = text.find(':', at) + 1;
  std::size_t end = text.find('\n', at);
  std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  // For a blank value the search gives npos, and erase then empties the string.
  value.erase(0, value.find_first_not_of(" \t"));
  return value;
}

bool mask_has(const std::string& hex_mask, int signal_number) {
  if (hex_mask.empty()) return false;
  unsigned long long mask = std::strtoull(hex_mask.c_str(), nullptr, 16);
  // Signal n is bit n-1: SIGTERM, 15, is set in the mask 4000.
  return (mask >> (signal_number - 1)) & 1ULL;
}

// The fields of /proc/PID/stat after the command name, which may itself hold blanks.
std::string stat_after_name(pid_t pid) {
  const std::string text = read_file(proc_path(pid, "stat"));
  std::size_t close = text.rfind(')');
  return close == std::string::npos ? std::string() : text.substr(close + 2);
}

template <typename Visit>
void for_each_child(pid_t pid, Visit visit) {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long other = std::strtol(entry->d_name, &end, 10);
    // Entries such as "self" are not wholly numeric and are skipped, leaving the process folders.
    if (*end != '\0' || other <= 0) continue;
    if (status_field(static_cast<pid_t>(other), "PPid") == std::to_string(pid)) visit(static_cast<pid_t>(other));
  }
  closedir(proc);
}

}  // namespace

long resident_kib(pid_t pid) {
  const std::string value = status_field(pid, "VmRSS");
  // atol stops at the blank before the unit, so "5120 kB" gives 5120.
  return value.empty() ? -1 : std::atol(value.c_str());
}

int open_descriptors(pid_t pid) {
  DIR* dir = opendir(proc_path(pid, "fd").c_str());
  if (!dir) return -1;
  int n = 0;
  // When a process asks about itself, the descriptor opened for this listing is counted too.
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

int child_processes(pid_t pid) {
  int n = 0;
  for_each_child(pid, [&](pid_t) { ++n; });
  return n;
}

int zombie_children(pid_t pid) {
  int n = 0;
  // A zombie keeps its /proc entry until it is reaped, so child_processes counts it as well.
  for_each_child(pid, [&](pid_t child) { n += process_state(child) == 'Z'; });
  return n;
}

long cpu_ticks(pid_t pid) {
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  const std::string fields = stat_after_name(pid);
  if (fields.empty()) return -1;
  const char* p = fields.c_str();
  // Each turn moves past one blank, so after eleven turns p stands at utime; strtol then leaves
  // end just before stime.
  for (int skip = 0; skip < 11 && p; ++skip) {
    p = std::strchr(p, ' ');
    if (p) ++p;
  }
  if (!p) return -1;
  char* end = nullptr;
  long utime = std::strtol(p, &end, 10);
  long stime = std::strtol(end, nullptr, 10);
  return utime + stime;
}

char process_state(pid_t pid) {
  const std::string fields = stat_after_name(pid);
  return fields.empty() ? '?' : fields[0];
}

bool signal_blocked(pid_t pid, int signal_number) { return mask_has(status_field(pid, "SigBlk"), signal_number); }

bool signal_caught(pid_t pid, int signal_number) { return mask_has(status_field(pid, "SigCgt"), signal_number); }

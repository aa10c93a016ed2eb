// Figures of a running process read from /proc, for soak and fault tests: resident memory,
// open descriptors, child processes and CPU time.
#pragma once
#include <sys/types.h>

// VmRSS of /proc/PID/status in KiB; -1 when it cannot be read.
long resident_kib(pid_t pid);

// Entries of /proc/PID/fd; -1 when the folder cannot be read.
int open_descriptors(pid_t pid);

// Processes whose PPid is `pid`, and those of them that are zombies.
int child_processes(pid_t pid);
int zombie_children(pid_t pid);

// utime + stime of /proc/PID/stat in clock ticks, and the state letter ('R', 'S', 'Z', ...);
// -1 and '?' when the process is gone.
long cpu_ticks(pid_t pid);
char process_state(pid_t pid);

// Whether SIGNAL is blocked, or has a handler, in /proc/PID/status (SigBlk, SigCgt).
bool signal_blocked(pid_t pid, int signal_number);
bool signal_caught(pid_t pid, int signal_number);

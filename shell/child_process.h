// The program's own child processes (a probe's ping), one at a time, ended on every way out of
// the process so that none outlives it: the worker's _exit, exit() from either thread (as
// Xlib's handler of a lost connection calls it) and a return from main.
#pragma once
#include <spawn.h>
#include <sys/types.h>

// posix_spawnp, the child recorded as running until reap_owned_child; the error number, 0 on
// success. Once end_owned_children has run, nothing is started (ECANCELED).
int spawn_owned_child(pid_t& pid, const char* file, const posix_spawn_file_actions_t* actions,
                      const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
// Waits for the child to end and reaps it: its waitpid status, or -1 when it was not ours to
// reap (end_owned_children took it).
int reap_owned_child(pid_t pid);
// Kills the running child with SIGKILL and reaps it; afterwards no child is started. Runs at
// exit by itself; a caller of _exit calls it first.
void end_owned_children();

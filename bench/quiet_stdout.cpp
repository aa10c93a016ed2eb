#include "bench/quiet_stdout.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// Descriptors, not freopen: reopening a path would truncate a redirected output file.
int silence_stdout() {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) {
    if (null >= 0) close(null);
    return saved;
  }
  dup2(null, STDOUT_FILENO);
  close(null);
  return saved;
}

void restore_stdout(int saved) {
  std::fflush(stdout);
  if (saved < 0) return;
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

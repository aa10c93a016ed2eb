#include "shell/standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a process with the descriptors of `closed` (a bit each for 0, 1, 2) closed has on 0..2
// once the streams were opened, and which descriptor a file opened next gets: a word per
// descriptor, "null" for /dev/null read-only (0) or write-only (1, 2), "kept" for the one it
// had, else "?".
std::string streams_after(int closed) {
  struct stat null_device;
  if (stat("/dev/null", &null_device) != 0) return "no /dev/null";
  struct stat before[3];
  for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd)
      if (closed & (1 << fd)) close(fd);
    const bool opened = open_closed_standard_streams();
    std::string line = opened ? "" : "failed ";
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat now;
      const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
      const bool is_null = fstat(fd, &now) == 0 && S_ISCHR(now.st_mode) && now.st_rdev == null_device.st_rdev &&
                           mode == (fd == 0 ? O_RDONLY : O_WRONLY);
      const bool kept = now.st_dev == before[fd].st_dev && now.st_ino == before[fd].st_ino;
      line += (closed & (1 << fd)) ? (is_null ? "null " : "? ") : (kept ? "kept " : "? ");
    }
    const int next = open("/dev/null", O_RDONLY);
    line += next > 2 ? "next-above" : "next-on-" + std::to_string(next);
    ssize_t written = write(ends[1], line.data(), line.size());
    (void)written;
    _exit(0);
  }
  close(ends[1]);
  std::string line;
  char buffer[128];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  waitpid(pid, nullptr, 0);
  return line;
}

TEST(OpenClosedStandardStreams, EachClosedOneGetsDevNullAndNothingElseMoves) {
  struct Case {
    int closed;
    const char* want;
  };
  const Case cases[] = {
      {0, "kept kept kept next-above"},
      {1 << 0, "null kept kept next-above"},
      {1 << 1, "kept null kept next-above"},
      {1 << 2, "kept kept null next-above"},
      {(1 << 1) | (1 << 2), "kept null null next-above"},
      {7, "null null null next-above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "closed mask " << c.closed);
    EXPECT_EQ(streams_after(c.closed), c.want);
  }
}

}  // namespace

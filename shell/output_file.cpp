/*
 * Prepares output paths with plain POSIX calls that report failure through results and errno; the
 * stream variant builds on the descriptor one, while creating directories is a separate step for
 * the caller to run first.
 */
#include "shell/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

void make_parent_dirs(const std::string& path) {
  std::size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return;
  std::string prefix;
  for (std::size_t i = 0; i <= last; ++i) {
    // the "/" at `last` ends the walk like the end of the text does
    if (path[i] != '/') {
      prefix += path[i];
      continue;
    }
    // "/var/log/a.csv" creates "/var", then "/var/log"; the empty prefix before a leading "/" is
    // skipped.
    if (!prefix.empty() && prefix != ".") mkdir(prefix.c_str(), 0777);
    prefix += '/';
  }
}

bool is_fifo_or_socket(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

int open_without_waiting(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  // Non-blocking mode is wanted for the open alone; left on, later writes could fail with EAGAIN.
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* open_stream_without_waiting(const std::string& path, int flags, const char* mode) {
  const int fd = open_without_waiting(path, flags);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, mode);
  if (!stream) {
    // close may overwrite errno, so the reason fdopen gave is kept across it.
    const int reason = errno;
    close(fd);
    errno = reason;
  }
  return stream;
}

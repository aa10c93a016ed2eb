#include "shell/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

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

namespace {

enum class Existing { none, regular, other };

// What `path` names, through a symbolic link too; `target` is the file to replace: the path, or
// the regular file that its link names.
Existing look_at(const std::string& path, std::string& target, struct stat& info) {
  target = path;
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Existing::none : Existing::other;
  if (S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    // a link to nothing yet is followed by a plain open, as before
    if (!realpath(path.c_str(), resolved) || stat(resolved, &info) != 0) return Existing::other;
    target = resolved;
  }
  return S_ISREG(info.st_mode) ? Existing::regular : Existing::other;
}

// A new file beside `target`, named after it, with the mode a plain create gives (0666 less the
// umask); -1 with errno when none can be made.
int create_beside(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The new file takes the permissions of the one it replaces and, where we may give them, its
// owners.
void take_over_owners_and_mode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) == 0)
    fchmod(fd, old.st_mode & 07777);
  else
    fchmod(fd, old.st_mode & 0777);
}

}  // namespace

bool open_replacement(const std::string& path, Replacement& replacement) {
  replacement = Replacement{};
  struct stat old {};
  Existing existing = look_at(path, replacement.target, old);
  if (existing == Existing::regular) {
    // a file we may not write is not replaced behind its back
    if (access(replacement.target.c_str(), W_OK) != 0) return false;
    // another user's file keeps its owner only when written in place (a sticky folder such as
    // /tmp would refuse the rename besides)
    const uid_t us = geteuid();
    if (us != 0 && old.st_uid != us) existing = Existing::other;
  }
  if (existing != Existing::other) {
    const int fd = create_beside(replacement.target, replacement.temporary);
    if (fd >= 0) {
      if (existing == Existing::regular) take_over_owners_and_mode(fd, old);
      replacement.stream = fdopen(fd, "wb");
      if (replacement.stream) return true;
      const int reason = errno;
      close(fd);
      unlink(replacement.temporary.c_str());
      errno = reason;
      return false;
    }
    // a folder we may not write, holding a file we may: written in place as before, at the
    // cost of the old bytes on a failure; any other reason fails here
    if (errno != EACCES) return false;
  }
  replacement.target = path;
  replacement.temporary.clear();
  replacement.stream = open_stream_without_waiting(path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
  return replacement.stream != nullptr;
}

bool finish_replacement(Replacement& replacement) {
  std::FILE* stream = replacement.stream;
  replacement.stream = nullptr;
  bool written = std::fflush(stream) == 0 && !std::ferror(stream);
  // the new file's bytes are on the disk before it takes the old one's name (a device written
  // in place may not sync)
  if (written && !replacement.temporary.empty()) written = fsync(fileno(stream)) == 0;
  written = std::fclose(stream) == 0 && written;
  if (replacement.temporary.empty()) return written;
  if (written) written = std::rename(replacement.temporary.c_str(), replacement.target.c_str()) == 0;
  if (!written) unlink(replacement.temporary.c_str());
  return written;
}

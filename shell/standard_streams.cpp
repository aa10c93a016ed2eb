#include "shell/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool open_closed_standard_streams() {
  bool all_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // the lowest free descriptor: this one, since those below it are open by now
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      all_open = false;
    } else if (opened != fd) {
      all_open = dup2(opened, fd) == fd && all_open;
      close(opened);
    }
  }
  return all_open;
}

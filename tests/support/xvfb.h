// A private Xvfb for one test program: a free display number, no TCP, stopped at exit.
#pragma once
#include <string>
#include <vector>
#include <sys/types.h>

struct Xvfb {
  pid_t pid = -1;
  int number = -1;
  std::string name;  // ":N"
};

// Starts Xvfb with one screen of the given geometry ("WxHxD"), its environment merged with `env`
// as spawn_child does. Returns false on failure.
bool start_xvfb(Xvfb& server, const std::string& screen = "1280x1024x24", const std::vector<std::string>& env = {});
void stop_xvfb(Xvfb& server);

// An Xvfb that refuses pixmap memory on demand, as a server short of memory does: the
// pixmaps_refused library preloaded into it answers XCreatePixmap with BadAlloc for every pixmap
// of at least `least_bytes` bytes (its pixels and a header of about a hundred bytes; 0: every
// pixmap) from refuse_pixmaps until allow_pixmaps. It refuses nothing at start.
struct RefusingXvfb {
  Xvfb server;
  std::string control;  // the file whose presence makes it refuse
};
bool start_refusing_xvfb(RefusingXvfb& server, const std::string& screen = "1280x1024x24");
void stop_refusing_xvfb(RefusingXvfb& server);
void refuse_pixmaps(const RefusingXvfb& server, long least_bytes = 0);
void allow_pixmaps(const RefusingXvfb& server);

// The process-wide server of this test program, started on first use; DISPLAY is set to it.
const Xvfb& shared_xvfb();

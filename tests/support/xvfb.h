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

// The process-wide server of this test program, started on first use; DISPLAY is set to it.
const Xvfb& shared_xvfb();

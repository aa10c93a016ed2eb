// Starting hopmon in other settings than start_hopmon's: on a server of the test's own, behind
// a command prefix such as a private network namespace.
#pragma once
#include <string>
#include <vector>

#include "support/hopmon.h"

struct Launch {
  std::vector<std::string> args;    // hopmon's own arguments
  std::vector<std::string> env;     // extra environment ("NAME=value")
  std::vector<std::string> prefix;  // run through this command, which must exec hopmon in place
  std::string display_name;         // ":N"; empty for the shared Xvfb
  std::string ping_body = fast_ping_body;
  bool wait_for_window = true;
};

// Like start_hopmon, with the settings of `launch`. The child's pid is hopmon's own.
bool start_hopmon_with(HopmonRun& run, const Launch& launch);

// The prefix that runs hopmon in a network namespace of its own (loopback only, and down), or
// an empty list when that cannot be done here (no unshare, or user namespaces not allowed).
std::vector<std::string> private_network_prefix();

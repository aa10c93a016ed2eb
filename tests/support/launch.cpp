/*
 * Builds the environment and command line for a hopmon run, spawns it, then opens the test's own
 * display connection and looks for the window. The network prefix made here is meant for the
 * Launch, whose prefix goes in front of the binary.
 */
#include "support/launch.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include "support/xvfb.h"
#include "support/xwindow.h"

bool start_hopmon_with(HopmonRun& run, const Launch& launch) {
  const std::string display_name = launch.display_name.empty() ? shared_xvfb().name : launch.display_name;
  run.dir = make_temp_dir("e2e");
  std::vector<std::string> env = launch.env;
  bool has_path = false;
  // A PATH supplied by the caller wins; no fake ping is installed then, and ping_body has no
  // effect.
  for (const std::string& e : env) has_path = has_path || e.rfind("PATH=", 0) == 0;
  if (!has_path) env.push_back("PATH=" + install_fake_ping(run.dir, launch.ping_body));
  env.push_back("DISPLAY=" + display_name);
  bool has_asan = false;
  for (const std::string& e : env) has_asan = has_asan || e.rfind("ASAN_OPTIONS=", 0) == 0;
  if (!has_asan) env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<std::string> argv = launch.prefix;
  argv.push_back(HOPMON_BINARY);
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  if (!spawn_child(run.child, argv, env, run.dir)) return false;
  // A connection already in the run is reused, so it must belong to the server named by
  // display_name.
  if (!run.display) run.display = XOpenDisplay(display_name.c_str());
  if (!run.display) return false;
  if (!launch.wait_for_window) return true;
  run.window = find_window_by_name(run.display, "hopmon - tool_frames", std::chrono::seconds(20));
  return run.window != 0;
}

std::vector<std::string> private_network_prefix() {
  // found on our PATH, so that it runs whatever PATH hopmon is given; an ordinary user gets a
  // network inside a user namespace of its own, where the kernel allows it
  const char* path = std::getenv("PATH");
  const std::string unshare = find_on_path("unshare", path ? path : "");
  std::vector<std::string> prefix = {unshare, "--net", "--"};
  if (geteuid() != 0) prefix = {unshare, "--user", "--map-root-user", "--net", "--"};
  // Finding unshare does not prove that the kernel permits the namespaces, so the same prefix is
  // first tried on a harmless command.
  std::vector<std::string> probe = prefix;
  probe.push_back("true");
  int status = -1;
  run_capture(probe, {}, &status);
  return status == 0 ? prefix : std::vector<std::string>{};
}

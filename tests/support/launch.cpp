#include "support/launch.h"

#include <chrono>
#include <unistd.h>

#include "support/xvfb.h"
#include "support/xwindow.h"

bool start_hopmon_with(HopmonRun& run, const Launch& launch) {
  const std::string display_name = launch.display_name.empty() ? shared_xvfb().name : launch.display_name;
  run.dir = make_temp_dir("e2e");
  std::vector<std::string> env = launch.env;
  bool has_path = false;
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
  if (!run.display) run.display = XOpenDisplay(display_name.c_str());
  if (!run.display) return false;
  if (!launch.wait_for_window) return true;
  run.window = find_window_by_name(run.display, "hopmon - tool_frames", std::chrono::seconds(20));
  return run.window != 0;
}

std::vector<std::string> private_network_prefix() {
  if (geteuid() != 0) return {};
  int status = -1;
  run_capture({"unshare", "--net", "--", "true"}, {}, &status);
  if (status != 0) return {};
  return {"unshare", "--net", "--"};
}

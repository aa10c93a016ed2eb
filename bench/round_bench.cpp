// CPU cost of one probe round over 1, 4 and 16 loopback hosts, with a fast fake ping first on
// PATH and with the system's ping: our own CPU and that of the children, per round.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "app/probe.h"
#include "support/process.h"

namespace {

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

const std::string& fake_ping_path() {
  static const std::string path =
      install_fake_ping(make_temp_dir("round-bench"), "echo \"64 bytes from $5: icmp_seq=1 ttl=64 time=0.042 ms\"");
  return path;
}

void probe_round(benchmark::State& state, bool fake) {
  const char* saved = std::getenv("PATH");
  const std::string original = saved ? saved : "/usr/bin:/bin";
  setenv("PATH", fake ? fake_ping_path().c_str() : original.c_str(), 1);
  std::vector<std::string> hosts;
  for (int i = 1; i <= state.range(0); ++i) hosts.push_back("127.0.0." + std::to_string(i));

  const double self_start = cpu_seconds(RUSAGE_SELF);
  const double children_start = cpu_seconds(RUSAGE_CHILDREN);
  int lost = 0;
  for (auto _ : state)
    for (const std::string& host : hosts) lost += probe_host(host.c_str()) < 0;
  const double rounds = static_cast<double>(state.iterations());
  state.counters["self_cpu_us"] = (cpu_seconds(RUSAGE_SELF) - self_start) * 1e6 / rounds;
  state.counters["children_cpu_us"] = (cpu_seconds(RUSAGE_CHILDREN) - children_start) * 1e6 / rounds;
  state.counters["lost"] = lost;
  setenv("PATH", original.c_str(), 1);
}

}  // namespace

BENCHMARK_CAPTURE(probe_round, fake_ping, true)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe_round, real_ping, false)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

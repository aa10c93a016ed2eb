// CPU cost of one probe round over 1, 4 and 16 loopback hosts, with a fast fake ping first on
// PATH and with the system's ping: our own CPU and that of the children, per round. Beside it,
// in the same run, the floor of the design (one bare process start and reap of the same ping
// per host, output discarded) and the round's book-keeping without probes or frame (recording,
// the console report, the view update).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "app/main_window.h"
#include "app/probe.h"
#include "app/watch.h"
#include "bench/bench_window.h"
#include "bench/quiet_stdout.h"
#include "support/process.h"

extern char** environ;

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

std::vector<std::string> loopback_hosts(long count) {
  std::vector<std::string> hosts;
  for (long i = 1; i <= count; ++i) hosts.push_back("127.0.0." + std::to_string(i));
  return hosts;
}

// Runs `round` once per iteration with the fake or the real ping first on PATH and reports our
// own and the children's CPU per round.
template <typename Round>
void measure(benchmark::State& state, bool fake, Round round) {
  const char* saved = std::getenv("PATH");
  const std::string original = saved ? saved : "/usr/bin:/bin";
  setenv("PATH", fake ? fake_ping_path().c_str() : original.c_str(), 1);
  const std::vector<std::string> hosts = loopback_hosts(state.range(0));
  const double self_start = cpu_seconds(RUSAGE_SELF);
  const double children_start = cpu_seconds(RUSAGE_CHILDREN);
  int lost = 0;
  for (auto _ : state) lost += round(hosts);
  const double rounds = static_cast<double>(state.iterations());
  const double self_us = (cpu_seconds(RUSAGE_SELF) - self_start) * 1e6 / rounds;
  state.counters["self_cpu_us"] = self_us;
  state.counters["self_cpu_us_per_host"] = self_us / static_cast<double>(hosts.size());
  state.counters["children_cpu_us"] = (cpu_seconds(RUSAGE_CHILDREN) - children_start) * 1e6 / rounds;
  state.counters["lost"] = lost;
  setenv("PATH", original.c_str(), 1);
}

int probe_all(const std::vector<std::string>& hosts) {
  int lost = 0;
  for (const std::string& host : hosts) lost += probe_host(host.c_str()) < 0;
  return lost;
}

// The least one probe can cost: ping started from PATH with the probe's arguments, reaped.
int start_and_reap_all(const std::vector<std::string>& hosts) {
  int failed = 0;
  for (const std::string& host : hosts) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char program[] = "ping", count_flag[] = "-c", count[] = "1", wait_flag[] = "-W", wait[] = "1";
    char* argv[] = {program, count_flag, count, wait_flag, wait, const_cast<char*>(host.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) == 0)
      waitpid(pid, nullptr, 0);
    else
      ++failed;
    posix_spawn_file_actions_destroy(&actions);
  }
  return failed;
}

void probe_round(benchmark::State& state, bool fake) { measure(state, fake, probe_all); }

void process_start_floor(benchmark::State& state, bool fake) { measure(state, fake, start_and_reap_all); }

// Everything a round does besides probing and drawing, on the main window in-process.
void round_bookkeeping(benchmark::State& state) {
  open_bench_window("nord");
  std::string list;
  for (const std::string& host : loopback_hosts(state.range(0))) list += host + " ";
  main_window().host_entry->set_text(list);
  const int saved = silence_stdout();
  if (!parse_hosts()) std::abort();
  const std::vector<double> results(static_cast<std::size_t>(state.range(0)), 0.042);
  const double self_start = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) {
    record_round(results);
    update_view();
  }
  const double self_us = (cpu_seconds(RUSAGE_SELF) - self_start) * 1e6 / static_cast<double>(state.iterations());
  restore_stdout(saved);
  state.counters["self_cpu_us"] = self_us;
  state.counters["self_cpu_us_per_host"] = self_us / static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(probe_round, fake_ping, true)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(process_start_floor, fake_ping, true)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe_round, real_ping, false)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(process_start_floor, real_ping, false)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(round_bookkeeping)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

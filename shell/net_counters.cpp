// Sums the receive and transmit byte counters of /proc/net/dev.
#include "shell/net_counters.h"

#include <cstdio>

std::vector<std::string> sample_net_counters(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  if (!in) return {"0", "0"};
  char line[512];
  // two heading lines
  for (int i = 0; i < 2; ++i)
    if (!std::fgets(line, sizeof line, in)) break;
  unsigned long long rx_total = 0, tx_total = 0;
  while (std::fgets(line, sizeof line, in)) {
    char name[64];
    unsigned long long v[9];
    int got = std::sscanf(line, " %63[^:]: %llu %llu %llu %llu %llu %llu %llu %llu %llu", name, &v[0],
                          &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    if (got != 10) continue;
    // unsigned arithmetic wraps modulo 2^64
    rx_total += v[0];
    tx_total += v[8];
  }
  std::fclose(in);
  return {std::to_string(rx_total), std::to_string(tx_total)};
}

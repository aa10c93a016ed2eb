// Fuzzes the network counter sampler on arbitrary file contents.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shell/net_counters.h"

namespace {

// "0" and "10" pass; the empty string, "007", "-1" and anything over 20 characters fail.
bool is_decimal(const std::string& text) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once per process; each input then overwrites the same file.
  static const std::string path = scratch_dir() + "/dev";
  fuzz_require(write_whole_file(path, data, size), "cannot write the counter file");
  const std::vector<std::string> totals = sample_net_counters(path.c_str());
  // Has to come before the next check, which indexes both totals.
  fuzz_require(totals.size() == 2, "not two totals");
  fuzz_require(is_decimal(totals[0]) && is_decimal(totals[1]), "a total is not a plain decimal number");
  return 0;
}

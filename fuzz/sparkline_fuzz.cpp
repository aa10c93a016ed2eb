// Fuzzes the sparkline on arbitrary doubles (the input read as native doubles, NaN and the
// infinities included): one ramp character per value, "X" exactly for the lost ones, levels
// that never fall as the value rises, and the top level for the largest value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/report.h"
#include "fuzz_support.h"

namespace {

const std::string ramp = " .:-=+*#%@";

bool is_lost(double v) { return std::isnan(v) || v < 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int count = static_cast<int>(size / sizeof(double));
  std::vector<double> values(count);
  if (count > 0) std::memcpy(values.data(), data, count * sizeof(double));

  const std::string line = format_sparkline(values.data(), count);
  fuzz_require(line.size() == static_cast<std::size_t>(count), "length differs from the count");
  fuzz_require(format_sparkline(values.data(), -count - 1).empty(), "characters for a count below 1");

  double top = 0;
  std::vector<int> answered;
  for (int i = 0; i < count; ++i) {
    fuzz_require((line[i] == 'X') == is_lost(values[i]), "\"X\" not exactly for the lost values");
    if (is_lost(values[i])) continue;
    fuzz_require(ramp.find(line[i]) != std::string::npos, "character outside the ramp");
    answered.push_back(i);
    top = std::max(top, values[i]);
  }
  std::sort(answered.begin(), answered.end(), [&](int a, int b) { return values[a] < values[b]; });
  for (std::size_t k = 1; k < answered.size(); ++k) {
    fuzz_require(ramp.find(line[answered[k - 1]]) <= ramp.find(line[answered[k]]),
                 "level falls as the value rises");
  }
  for (int i : answered) {
    if (top > 0 && values[i] == top) fuzz_require(line[i] == '@', "largest value below the top level");
    if (top == 0) fuzz_require(line[i] == ' ', "level above the space with nothing above 0");
  }
  return 0;
}

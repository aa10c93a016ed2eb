// Fuzzes the reply-line parse on lines as fgets hands them over: at most 511 bytes and a NUL.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/probe.h"
#include "fuzz_support.h"

namespace {

// Any two NaNs count as equal; otherwise the bits must match, so 0.0 and -0.0 differ.
bool same_number(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char line[512];
  // Leaves room for the NUL. A NUL inside the input ends the line earlier for the string
  // functions.
  const std::size_t length = size < sizeof line - 1 ? size : sizeof line - 1;
  std::memcpy(line, data, length);
  line[length] = '\0';

  // A marker value that shows whether the parser wrote anything when it found no reply.
  double value = -7;
  const bool found = parse_reply_line(line, value);
  const char* marker = std::strstr(line, "time=");
  fuzz_require(found == (marker != nullptr), "reply found without \"time=\" or missed");
  if (found) {
    // Skips the five characters of the first "time=".
    fuzz_require(same_number(value, std::strtod(marker + 5, nullptr)), "time not read after \"time=\"");
  } else {
    fuzz_require(value == -7, "value written without a reply");
  }
  return 0;
}

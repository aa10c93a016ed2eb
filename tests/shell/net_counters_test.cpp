/*
 * Writes small interface tables to a file and checks the two decimal strings sample_net_counters
 * returns for them: received bytes first, transmitted bytes second. The table cases share one path
 * and overwrite it, so each sees only its own lines. The last test uses the default source, whose
 * totals vary, and so checks only their form.
 */
#include "shell/net_counters.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

const char* const headings =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n";

// Column one after the colon goes into the first sum and column nine into the second: 10 + 32 = 42
// and 5 + 7 = 12. The sums are unsigned 64-bit: (2^64 - 1) + 2 gives 1, and (2^64 - 6) + 10 gives
// 4.
TEST(SampleNetCounters, SumsTheByteColumnsOfEveryScannedLine) {
  struct Case {
    const char* name;
    std::string body;  // lines after the two headings
    const char* rx;
    const char* tx;
  };
  // The refused line carries 1000 in both byte columns, so counting it would show in the totals.
  const std::string long_name(64, 'e');
  const Case cases[] = {
      {"headings only", "", "0", "0"},
      {"two interfaces", "    lo: 10 1 0 0 0 0 0 0 5 1 0 0 0 0 0 0\n  eth0: 32 2 0 0 0 0 0 0 7 3 0 0 0 0 0 0\n",
       "42", "12"},
      {"no blank after the colon", "eth0:10 1 0 0 0 0 0 0 5 1 0 0 0 0 0 0\n  lo: 32 2 0 0 0 0 0 0 7 3 0 0 0 0 0 0\n",
       "42", "12"},
      {"64-character name does not scan",
       long_name + ": 1000 1 0 0 0 0 0 0 1000 1 0 0 0 0 0 0\nlo: 3 0 0 0 0 0 0 0 4 0 0 0 0 0 0 0\n", "3", "4"},
      {"63-character name scans", std::string(63, 'e') + ": 3 0 0 0 0 0 0 0 4 0 0 0 0 0 0 0\n", "3", "4"},
      {"only eight numbers", "eth0: 100 1 0 0 0 0 0 0\nlo: 3 0 0 0 0 0 0 0 4\n", "3", "4"},
      {"wraps modulo 2^64",
       "a: 18446744073709551615 0 0 0 0 0 0 0 18446744073709551610 0 0 0 0 0 0 0\n"
       "b: 2 0 0 0 0 0 0 0 10 0 0 0 0 0 0 0\n",
       "1", "4"},
      {"line without colon", "garbage line 1 2 3 4 5 6 7 8 9\nlo: 3 0 0 0 0 0 0 0 4\n", "3", "4"},
  };
  const std::string dir = make_temp_dir("netdev");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/dev";
    write_file(path, headings + c.body);
    EXPECT_EQ(sample_net_counters(path.c_str()), (std::vector<std::string>{c.rx, c.tx}));
  }
}

TEST(SampleNetCounters, MissingFileGivesZeros) {
  const std::string path = make_temp_dir("netdev") + "/missing";
  EXPECT_EQ(sample_net_counters(path.c_str()), (std::vector<std::string>{"0", "0"}));
}

TEST(SampleNetCounters, ReadsTheKernelTable) {
  std::vector<std::string> values = sample_net_counters();
  ASSERT_EQ(values.size(), 2u);
  for (const std::string& v : values) EXPECT_EQ(v.find_first_not_of("0123456789"), std::string::npos) << v;
}

}  // namespace

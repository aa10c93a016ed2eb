// Inputs the CSV header fuzzer found: a reused log whose last line was cut short.
#include "shell/csv_log.h"

#include <gtest/gtest.h>
#include <regex>

#include "support/process.h"

namespace {

// Has to equal the header open_log derives from the field names passed below, or the reused files
// would be refused as foreign.
const std::string header = "timestamp,app,event,rx_bytes,tx_bytes";

TEST(OpenLog, StartsTheFirstRecordOnALineOfItsOwn) {
  struct Case {
    const char* name;
    std::string before;
  };
  const Case cases[] = {
      {"header without a line break", header},
      {"header ended by a carriage return only", header + "\r"},
      {"record cut short", header + "\n2020-01-01T00:00:00Z,hopmon,sam"},
      {"complete file", header + "\n2020-01-01T00:00:00Z,hopmon,sample,1,2\n"},
  };
  const std::string dir = make_temp_dir("csvcut");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/log" + std::to_string(n++) + ".csv";
    write_file(path, c.before);
    CsvLog log;
    std::string error;
    ASSERT_TRUE(open_log(log, path, "hopmon", {"rx_bytes", "tx_bytes"}, error)) << error;
    write_record(log, {"10", "20"}, "sample");
    // Closing by hand and marking the log closed keeps the shutdown record out of the file, so
    // exactly one added record is left to match.
    std::fclose(log.file);
    log.file = nullptr;
    log.closed = true;

    const std::string text = read_file(path);
    // What was there before stays byte for byte, even a record cut short; the log only appends.
    ASSERT_EQ(text.compare(0, c.before.size(), c.before), 0) << text;
    std::string added = text.substr(c.before.size());
    // Only a file without a final line feed gets one first. A lone carriage return does not count
    // as a line end, and the complete file must not gain a blank line.
    if (c.before.back() != '\n') {
      ASSERT_FALSE(added.empty());
      EXPECT_EQ(added[0], '\n');
      added.erase(0, 1);
    }
    const std::regex record(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,hopmon,sample,10,20\n)");
    EXPECT_TRUE(std::regex_match(added, record)) << added;
  }
}

}  // namespace

// Fuzzes the CSV log's header check on an existing file of arbitrary content: the file is
// either refused and left byte for byte as it was, or accepted and kept as the start of the
// log, with the next record on a line of its own.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shell/csv_log.h"

namespace {

const std::string header = "timestamp,app,event,rx_bytes,tx_bytes";

void check_refused(const CsvLog& log, const std::string& path, const std::string& before,
                   const std::string& error) {
  fuzz_require(read_whole_file(path) == before, "refused file was changed");
  fuzz_require(!log.file && log.closed, "refused log left open");
  const std::string start = "logging file " + path + " exists with different header '";
  fuzz_require(error.compare(0, start.size(), start) == 0, "refusal without the header message");
  fuzz_require(!before.empty(), "empty file refused");
}

void check_accepted(CsvLog& log, const std::string& path, const std::string& before) {
  fuzz_require(log.file && !log.closed, "accepted log not open");
  fuzz_require(before.empty() || before.compare(0, header.size(), header) == 0,
               "accepted a file that does not start with the header");
  const std::string kept = before.empty() ? header + "\n" : before;
  const std::string opened = read_whole_file(path);
  fuzz_require(opened.compare(0, kept.size(), kept) == 0, "original content not kept");

  write_record(log, {"1", "2"}, "sample");
  const std::string written = read_whole_file(path);
  const std::size_t record = written.rfind(",hopmon,sample,1,2\n");
  fuzz_require(record != std::string::npos && record + 19 == written.size(), "record not at the end");
  const std::size_t line_start = written.rfind('\n', record);
  fuzz_require(line_start != std::string::npos && line_start >= kept.size() - 1 && record - line_start == 21,
               "record does not start a line of its own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = scratch_dir() + "/log.csv";
  fuzz_require(write_whole_file(path, data, size), "cannot write the log file");
  const std::string before(reinterpret_cast<const char*>(data), size);

  CsvLog log;
  std::string error;
  if (open_log(log, path, "hopmon", {"rx_bytes", "tx_bytes"}, error)) {
    check_accepted(log, path, before);
  } else {
    check_refused(log, path, before, error);
  }
  // closed by hand: the shutdown record belongs to the process-wide log
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
  log.closed = true;
  return 0;
}

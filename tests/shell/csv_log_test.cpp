/*
 * Runs the CSV event log against real files, mostly in temporary directories, and compares their
 * exact contents afterwards. Opening a log creates missing directories and writes the header or
 * checks the existing one; records are then appended, and an open log that goes out of scope adds
 * a shutdown record. Tests therefore either let the log leave its scope to see that last line, or
 * read the file while the log is still open to leave it out. The last test uses the process-wide
 * log instead and holds its mutex around each direct write.
 */
#include "shell/csv_log.h"
#include "shell/output_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"

namespace {

const std::vector<std::string> fields = {"rx_bytes", "tx_bytes"};
// The three fixed columns followed by the names in fields; the two constants have to change
// together.
const std::string header = "timestamp,app,event,rx_bytes,tx_bytes";

// A final line feed does not produce an extra empty line, and an unfinished last line is still
// returned: both "a\nb" and "a\nb\n" give two entries. Blank lines in between are kept, so a stray
// one changes the counts the tests check.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names in a directory, without "." and "..".
std::vector<std::string> entries_of(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  // The failure is returned as an entry, so a comparison with an empty list fails instead of
  // passing for an unreadable directory.
  if (!folder) return {"(cannot read " + path + ")"};
  while (const dirent* entry = readdir(folder))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(folder);
  return names;
}

// Falls back to the root, so the caller always has an absolute path to change back to.
std::string getcwd_string() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

TEST(ExpectedHeader, NamesEveryField) {
  CsvLog log;
  EXPECT_EQ(expected_header(log), "timestamp,app,event");
  log.fields = fields;
  EXPECT_EQ(expected_header(log), header);
}

TEST(OpenLog, AcceptsMissingEmptyOrMatchingFiles) {
  struct Case {
    const char* name;
    bool exists;
    std::string before;  // content before opening
  };
  const Case cases[] = {
      {"missing file", false, ""},
      {"empty file", true, ""},
      {"same header", true, header + "\n"},
      {"same header with CRLF and a record", true, header + "\r\n2020-01-01T00:00:00Z,hopmon,sample,1,2\n"},
  };
  const std::string dir = make_temp_dir("csvopen");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/log" + std::to_string(n++) + ".csv";
    if (c.exists) write_file(path, c.before);
    {
      // The inner scope ends the log before the file is read, and its destruction is what appends
      // the shutdown record expected below.
      CsvLog log;
      std::string error;
      ASSERT_TRUE(open_log(log, path, "hopmon", fields, error)) << error;
      EXPECT_FALSE(log.closed);
      write_record(log, {"10", "20"}, "sample");
    }
    const std::string text = read_file(path);
    // A missing or empty file gets the header first. A file with content must keep it unchanged
    // and not receive a second header, even when its own ends in CRLF.
    const std::string expected_start = c.before.empty() ? header + "\n" : c.before;
    ASSERT_EQ(text.compare(0, expected_start.size(), expected_start), 0) << text;
    std::vector<std::string> added = lines_of(text.substr(expected_start.size()));
    ASSERT_EQ(added.size(), 2u) << text;
    EXPECT_TRUE(std::regex_match(added[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,hopmon,sample,10,20)")))
        << added[0];
    // The shutdown record has no values, but still one empty cell per field: two fields give the
    // two trailing commas.
    EXPECT_TRUE(std::regex_match(added[1], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,hopmon,shutdown,,)")))
        << added[1];
  }
}

TEST(OpenLog, RefusesAnotherHeaderAndLeavesTheFileAlone) {
  struct Case {
    const char* name;
    std::string content;
    std::string quoted;  // the header as quoted in the message
  };
  // Only the first line counts. The second file holds the right header on its second line and is
  // still refused, with an empty quote; in the third, the message quotes the header without its
  // carriage return.
  const Case cases[] = {
      {"other columns", "timestamp,app,event,files\n2020-01-01T00:00:00Z,other,sample,3\n",
       "timestamp,app,event,files"},
      {"first line only a line break", "\n" + header + "\n", ""},
      {"header without its last column", "timestamp,app,event,rx_bytes\r\n", "timestamp,app,event,rx_bytes"},
  };
  const std::string dir = make_temp_dir("csvrefuse");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/log.csv";
    write_file(path, c.content);
    CsvLog log;
    std::string error;
    EXPECT_FALSE(open_log(log, path, "hopmon", fields, error));
    EXPECT_EQ(error, "logging file " + path + " exists with different header '" + c.quoted + "', expected '" +
                         header + "'; refusing to append/truncate");
    // A refused log holds no file and is already closed, so leaving the scope adds no shutdown
    // record either.
    EXPECT_EQ(log.file, nullptr);
    EXPECT_TRUE(log.closed);
    EXPECT_EQ(read_file(path), c.content);
  }
}

TEST(OpenLog, ReportsAFileThatCannotBeOpened) {
  const std::string dir = make_temp_dir("csvfail");
  write_file(dir + "/plain", "x");
  const std::string path = dir + "/plain/sub/log.csv";  // a file stands where a directory must be
  CsvLog log;
  std::string error;
  EXPECT_FALSE(open_log(log, path, "hopmon", fields, error));
  // The reason is the system's text for the failed open; the directory that could not be made
  // beforehand gets no message of its own.
  EXPECT_EQ(error, "cannot open logging file " + path + ": Not a directory");
  EXPECT_EQ(log.file, nullptr);
}

// A device has no header to check: it is only written, and a write it refuses is the reason given.
TEST(OpenLog, DevicesAreWrittenNotReadForAHeader) {
  struct Case {
    const char* path;
    bool opens;
    const char* error;
  };
  const Case cases[] = {
      {"/dev/null", true, ""},
      {"/dev/full", false, "cannot write logging file /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CsvLog log;
    std::string error;
    // /dev/full can be opened, but every write to it fails for lack of space. The error can only
    // be known here if open_log pushes the header out to the device before it returns.
    EXPECT_EQ(open_log(log, c.path, "hopmon", fields, error), c.opens);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(log.file != nullptr, c.opens);
  }
}

TEST(OpenLog, ProbeChildrenDoNotInheritTheFile) {
  const std::string path = make_temp_dir("csvexec") + "/log.csv";
  CsvLog log;
  std::string error;
  ASSERT_TRUE(open_log(log, path, "hopmon", fields, error)) << error;
  // With this flag the descriptor closes when a forked child executes another program, so such a
  // child cannot hold the log open or write to it.
  EXPECT_TRUE(fcntl(fileno(log.file), F_GETFD) & FD_CLOEXEC);
}

TEST(OpenLog, CreatesMissingDirectoriesLevelByLevel) {
  const std::string dir = make_temp_dir("csvdirs");
  const std::string path = dir + "/logs/2024/run.csv";
  CsvLog log;
  std::string error;
  ASSERT_TRUE(open_log(log, path, "hopmon", fields, error)) << error;
  EXPECT_TRUE(is_directory(dir + "/logs/2024"));
  // Read while the log is still open: the header has to be on disk already, before any record is
  // written.
  EXPECT_EQ(read_file(path), header + "\n");
}

TEST(MakeParentDirs, SkipsEmptyAndDotPrefixes) {
  const std::string dir = make_temp_dir("mkdirs");
  // The path contains a "." component and a doubled slash; neither may stop the levels after it
  // from being created.
  make_parent_dirs(dir + "/a/./b//c/file");
  EXPECT_TRUE(is_directory(dir + "/a/b/c"));
  EXPECT_EQ(entries_of(dir + "/a/b/c"), std::vector<std::string>{});  // the file's name is no directory
}

TEST(MakeParentDirs, CreatesNothingForAFileHereOrAtTheRoot) {
  // in an empty working directory, whatever is created shows
  const std::string dir = make_temp_dir("mkdirs-none");
  // The working directory belongs to the whole process, so it is remembered here and restored at
  // the end for the tests that follow.
  const std::string saved = getcwd_string();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // The process id keeps the name from colliding with something already in the root directory, or
  // with another run at the same time.
  const std::string rooted = "/hopmon-rooted-" + std::to_string(getpid());
  for (const std::string& path : {std::string("./run.csv"), std::string("file-without-directory"),
                                  std::string("./here"), rooted, std::string("/"), std::string("")})
    make_parent_dirs(path);
  EXPECT_EQ(entries_of("."), std::vector<std::string>{});
  struct stat info;
  EXPECT_NE(stat(rooted.c_str(), &info), 0);
  // Cleans up if the directory was created after all; otherwise it fails without effect.
  rmdir(rooted.c_str());
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST(WriteRecord, OneCellPerColumn) {
  struct Case {
    std::vector<std::string> values;
    const char* cells;
  };
  const Case cases[] = {
      {{"1", "2"}, "1,2"},
      {{"1"}, "1,"},            // the missing value leaves an empty cell
      {{"1", "2", "3"}, "1,2"},  // values beyond the columns are dropped
      {{}, ","},
  };
  const std::string path = make_temp_dir("csvcells") + "/log.csv";
  CsvLog log;
  std::string error;
  ASSERT_TRUE(open_log(log, path, "hopmon", fields, error)) << error;
  for (const Case& c : cases) write_record(log, c.values, "sample");
  std::vector<std::string> lines = lines_of(read_file(path));
  // One header plus one line per case. The log is still open at this point, so there is no
  // shutdown record to count.
  ASSERT_EQ(lines.size(), 1 + std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].cells);
    const std::string& line = lines[1 + i];
    // Skips the timestamp, which varies: 20 characters such as 2020-01-01T00:00:00Z, plus the
    // comma.
    EXPECT_EQ(line.substr(21), std::string("hopmon,sample,") + cases[i].cells);
  }
}

// A file size limit stands in for a full disk: the write that crosses it falls short, the next
// one fails. The log is written in a forked child, whose standard error is kept in a file.
TEST(WriteRecord, AFailedWriteIsReportedOnceAndLeavesNoTornRecord) {
  const std::string dir = make_temp_dir("csvlimit");
  const std::string path = dir + "/log.csv";
  // The size limit, the ignored signal and the redirected standard error all apply to a whole
  // process, so a child keeps them away from the test runner.
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    signal(SIGXFSZ, SIG_IGN);  // the failed write is reported as EFBIG instead
    {
      CsvLog log;
      std::string error;
      // The child leaves with _exit and a code of its own for each failed step, as a gtest
      // assertion would only be recorded in the child's copy of the runner.
      if (!open_log(log, path, "hopmon", fields, error)) _exit(3);
      write_record(log, {"1", "2"}, "sample");
      // room for about half of the next record
      const std::size_t record = std::string("2026-12-22T07:30:00Z,hopmon,sample,1,2\n").size();
      // The header line is 38 bytes and a record 39, so the limit is 38 + 39 + 19 = 96. The file
      // stands at 77 by now, and the next record would need 116: only its first 19 bytes fit.
      const rlimit limit{static_cast<rlim_t>(header.size() + 1 + record + record / 2), RLIM_INFINITY};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
      for (int i = 0; i < 3; ++i) write_record(log, {"1", "2"}, "sample");
    }  // the shutdown record fails as well, without a second report
    // Skips the exit handlers and buffered output inherited from the parent. The log's scope has
    // to end before this, since _exit runs no destructors.
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string text = read_file(path);
  ASSERT_FALSE(text.empty());
  // The 19 bytes that did fit must be gone again, leaving the file to end with the last complete
  // record.
  EXPECT_EQ(text.back(), '\n') << text;
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_EQ(lines[1].substr(21), "hopmon,sample,1,2");
  // Three samples and the shutdown record fail, yet the whole of standard error is this single
  // line.
  EXPECT_EQ(read_file(dir + "/stderr"), "error: cannot write logging file " + path + ": File too large\n");
}

TEST(WriteShutdownRecord, WritesOnceAndLaterSamplesAreSkipped) {
  const std::string path = make_temp_dir("csvshutdown") + "/log.csv";
  std::string error;
  // This log is shared by the whole process and stays closed afterwards, so a further test using
  // event_log() would have to reset it first.
  ASSERT_TRUE(open_log(event_log(), path, "hopmon", fields, error)) << error;
  {
    // Writers to the shared log hold its mutex. The scope releases it before write_shutdown_record
    // is called, as a std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> hold(log_mutex());
    write_record(event_log(), {"5", "6"}, "sample");
  }
  write_shutdown_record();  // the worker before it ends the process
  write_shutdown_record();  // the exit handler afterwards
  {
    std::lock_guard<std::mutex> hold(log_mutex());
    // The file is already closed and its pointer null, so this write must return without touching
    // it.
    write_record(event_log(), {"7", "8"}, "sample");
  }
  EXPECT_TRUE(event_log().closed);
  EXPECT_EQ(event_log().file, nullptr);
  std::vector<std::string> lines = lines_of(read_file(path));
  // Header, one sample and one shutdown record: neither the second shutdown call nor the late
  // sample left a line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], header);
  EXPECT_EQ(lines[1].substr(21), "hopmon,sample,5,6");
  EXPECT_EQ(lines[2].substr(21), "hopmon,shutdown,,");
}

}  // namespace

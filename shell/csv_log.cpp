// The CSV log: one header line, then one line per record, every line flushed at once.
#include "shell/csv_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {

std::mutex the_log_mutex;

// What the header check reads of an existing file: its first line without the trailing "\r" and
// "\n" (false when nothing could be read), and whether the file's last byte is not a line break,
// so that a new record would run on from it. One open only: a FIFO must not be opened twice.
struct ExistingLog {
  bool has_line = false;
  std::string first_line;
  bool ends_mid_line = false;
};

ExistingLog read_existing(const std::string& path) {
  ExistingLog existing;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return existing;
  char buffer[4096];
  existing.has_line = std::fgets(buffer, sizeof buffer, in) != nullptr;
  if (existing.has_line) {
    existing.first_line = buffer;
    std::string& line = existing.first_line;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    existing.ends_mid_line = std::fseek(in, -1, SEEK_END) == 0 && std::fgetc(in) != '\n';
  }
  std::fclose(in);
  return existing;
}

void finish_log(CsvLog& log) {
  if (!log.file || log.closed) return;
  write_record(log, {}, "shutdown");
  std::fclose(log.file);
  log.file = nullptr;
  log.closed = true;
}

}  // namespace

CsvLog::~CsvLog() { finish_log(*this); }

CsvLog& event_log() {
  static CsvLog log;
  return log;
}

std::mutex& log_mutex() { return the_log_mutex; }

std::string expected_header(const CsvLog& log) {
  std::string header = "timestamp,app,event";
  for (const std::string& field : log.fields) header += "," + field;
  return header;
}

bool open_log(CsvLog& log, const std::string& path, const std::string& app,
              const std::vector<std::string>& fields, std::string& error) {
  log.app = app;
  log.fields = fields;
  make_parent_dirs(path);
  std::string header = expected_header(log);
  const ExistingLog existing = read_existing(path);
  const bool has_header = existing.has_line;
  if (has_header && existing.first_line != header) {
    error = "logging file " + path + " exists with different header '" + existing.first_line +
            "', expected '" + header + "'; refusing to append/truncate";
    return false;
  }
  // a header or record cut short at the end would swallow the first new record
  const bool mid_line = existing.ends_mid_line;
  // close-on-exec ("e"): no probe child inherits the log
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (!file) {
    error = "cannot open logging file " + path + ": " + std::strerror(errno);
    return false;
  }
  log.file = file;
  log.closed = false;
  if (!has_header) {
    std::fprintf(file, "%s\n", header.c_str());
    std::fflush(file);
  } else if (mid_line) {
    std::fputc('\n', file);
    std::fflush(file);
  }
  return true;
}

void write_record(CsvLog& log, const std::vector<std::string>& values, const std::string& event) {
  if (!log.file) return;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::fprintf(log.file, "%s,%s,%s", stamp, log.app.c_str(), event.c_str());
  for (std::size_t i = 0; i < log.fields.size(); ++i)
    std::fprintf(log.file, ",%s", i < values.size() ? values[i].c_str() : "");
  std::fputc('\n', log.file);
  std::fflush(log.file);
}

void write_shutdown_record() {
  std::lock_guard<std::mutex> hold(the_log_mutex);
  finish_log(event_log());
}

void make_parent_dirs(const std::string& path) {
  std::size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return;
  std::string prefix;
  for (std::size_t i = 0; i <= last; ++i) {
    // the "/" at `last` ends the walk like the end of the text does
    if (path[i] != '/') {
      prefix += path[i];
      continue;
    }
    if (!prefix.empty() && prefix != ".") mkdir(prefix.c_str(), 0777);
    prefix += '/';
  }
}

// The CSV log: one header line, then one line per record, every line flushed at once.
#include "shell/csv_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/output_file.h"

namespace {

std::mutex the_log_mutex;

// What the header check reads of an existing file: its first line without the trailing "\r" and
// "\n" (false when nothing could be read), and whether the file's last byte is not a line break,
// so that a new record would run on from it.
struct ExistingLog {
  bool has_line = false;
  std::string first_line;
  bool ends_mid_line = false;
};

ExistingLog read_existing(const std::string& path) {
  ExistingLog existing;
  // only a regular file has a header: a device such as a terminal or /dev/full is written to,
  // and reading it would wait for input or never end
  const int fd = open_without_waiting(path, O_RDONLY);
  if (fd < 0) return existing;
  struct stat info;
  std::FILE* in = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (!in) {
    close(fd);
    return existing;
  }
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

// Takes back the last `written` bytes of an append that could not be finished, while they are
// still the file's end (another run may share the file and have appended since).
void take_back(int fd, std::size_t written) {
  if (written == 0) return;
  const off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat info;
  if (end >= static_cast<off_t>(written) && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size == end) {
    int ignored = ftruncate(fd, end - static_cast<off_t>(written));
    (void)ignored;
  }
}

// Appends `text` in one write where the system allows; a short write is finished, and when
// that fails the part written is taken back, so that no torn line stays. False with errno set.
bool append_whole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int reason = n < 0 ? errno : EIO;
      take_back(fd, done);
      errno = reason;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string write_error_text(const std::string& path, int reason) {
  return "cannot write logging file " + path + ": " + std::strerror(reason);
}

void note_write_failure(CsvLog& log, int reason) {
  if (log.write_failed) return;  // the first failure is the one worth reading
  log.write_failed = true;
  std::fprintf(stderr, "error: %s\n", write_error_text(log.path, reason).c_str());
}

void finish_log(CsvLog& log) {
  if (!log.file || log.closed) return;
  write_record(log, {}, "shutdown");
  if (std::fclose(log.file) != 0) note_write_failure(log, errno);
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
  log.path = path;
  make_parent_dirs(path);
  std::string header = expected_header(log);
  if (is_fifo_or_socket(path)) {
    error = "cannot open logging file " + path + ": is a FIFO or socket";
    return false;
  }
  const ExistingLog existing = read_existing(path);
  const bool has_header = existing.has_line;
  if (has_header && existing.first_line != header) {
    error = "logging file " + path + " exists with different header '" + existing.first_line +
            "', expected '" + header + "'; refusing to append/truncate";
    return false;
  }
  // a header or record cut short at the end would swallow the first new record
  const bool mid_line = existing.ends_mid_line;
  // close-on-exec: no probe child inherits the log. The stream only holds the descriptor:
  // records go out with one write each, never through its buffer.
  std::FILE* file = open_stream_without_waiting(path, O_WRONLY | O_APPEND | O_CREAT, "a");
  if (!file) {
    error = "cannot open logging file " + path + ": " + std::strerror(errno);
    return false;
  }
  const int fd = fileno(file);
  const std::string start = !has_header ? header + "\n" : mid_line ? "\n" : "";
  if (!append_whole(fd, start)) {
    error = write_error_text(path, errno);
    std::fclose(file);
    return false;
  }
  log.file = file;
  log.closed = false;
  return true;
}

void write_record(CsvLog& log, const std::vector<std::string>& values, const std::string& event) {
  if (!log.file) return;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = std::string(stamp) + "," + log.app + "," + event;
  for (std::size_t i = 0; i < log.fields.size(); ++i) {
    line += ',';
    if (i < values.size()) line += values[i];
  }
  line += '\n';
  if (!append_whole(fileno(log.file), line)) note_write_failure(log, errno);
}

void write_shutdown_record() {
  std::lock_guard<std::mutex> hold(the_log_mutex);
  finish_log(event_log());
}

bool log_write_failed() {
  std::lock_guard<std::mutex> hold(the_log_mutex);
  return event_log().write_failed;
}

int finish_logging(int status) {
  write_shutdown_record();
  return status == 0 && log_write_failed() ? 2 : status;
}

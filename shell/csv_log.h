// The CSV log of sampled values: header check on open, "sample" and "shutdown" records.
// Only ever appended to; a file is reused only when its header matches this application's.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct CsvLog {
  std::FILE* file = nullptr;        // open for appending; none when no log is open
  std::string app;                  // the app column
  std::vector<std::string> fields;  // value column names, in order
  bool closed = true;               // true when no shutdown record is owed
  std::string path;                 // as given to open_log, for the write error
  bool write_failed = false;        // a record could not be written (reported once)
  ~CsvLog();                        // writes the owed shutdown record (no lock)
};

// The process-wide log and the mutex that guards every write to it once the worker runs
CsvLog& event_log();
std::mutex& log_mutex();

// Opening and writing (true on success; on false `error` holds the message)
std::string expected_header(const CsvLog& log);
bool open_log(CsvLog& log, const std::string& path, const std::string& app,
              const std::vector<std::string>& fields, std::string& error);
// Appends one record when a file is open, in one write; the caller holds log_mutex. A record
// that cannot be written in full is taken back; the first failure is reported on standard
// error ("error: cannot write logging file PATH: REASON") and remembered in write_failed.
void write_record(CsvLog& log, const std::vector<std::string>& values, const std::string& event);
// The exit handler: one "shutdown" record on event_log under log_mutex, at most once.
void write_shutdown_record();
// True when a record of event_log could not be written: the run then ends with status 2.
bool log_write_failed();
// The end of a run: the shutdown record, then the run's exit status, which is `status`, or 2
// when the run otherwise succeeded but the log lost records (the shutdown record may be the
// write that fails).
int finish_logging(int status);

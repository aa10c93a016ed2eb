// Child processes for end-to-end tests: spawn with extra environment, capture both
// streams into files, wait with a deadline, and wait for conditions instead of sleeping.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct Child {
  pid_t pid = -1;
  std::string out_path;  // captured standard output
  std::string err_path;  // captured standard error
  int status = -1;       // waitpid status once reaped
};

// A fresh temporary directory, removed by nothing (tests run in /tmp).
std::string make_temp_dir(const std::string& tag);

// The first executable `program` in the folders of `path_value` (a PATH), or `program` itself
// when it names a path or is found nowhere.
std::string find_on_path(const std::string& program, const std::string& path_value);

// The current environment plus `extra` ("NAME=value"; "NAME=" with nothing after it removes NAME).
std::vector<std::string> merged_environment(const std::vector<std::string>& extra);

// Starts argv[0] (searched on PATH) with the environment merged with `env`. Streams go to files
// in `dir`.
bool spawn_child(Child& child, const std::vector<std::string>& argv,
                 const std::vector<std::string>& env, const std::string& dir);

// Waits until the child ends; false when it is still running after `timeout` (it is killed).
bool wait_child(Child& child, std::chrono::milliseconds timeout);
bool child_running(Child& child);
void kill_child(Child& child, int signal_number);
int exit_code(const Child& child);  // -1 unless it exited normally

std::string read_file(const std::string& path);
// This machine's name as gethostname gives it; empty when it cannot be had.
std::string host_name();
void write_file(const std::string& path, const std::string& text, bool executable = false);

// Polls `condition` every 20 ms until it holds or the deadline passes.
bool wait_until(std::chrono::milliseconds timeout, const std::function<bool()>& condition);

// Runs a command to completion and returns its standard output (stderr discarded).
std::string run_capture(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                        int* exit_status = nullptr);

// Writes an executable fake `ping` into dir/bin that prints `body` (a shell script body) and
// returns the PATH value with that folder first.
std::string install_fake_ping(const std::string& dir, const std::string& body);

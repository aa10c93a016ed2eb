// The latency probe: one run of the system's `ping`, else the time of a TCP connect.
// Results are round-trip times in milliseconds; -1 means lost. Blocks the caller.
#pragma once
#include <string>

// Reply parsing: true when the line holds "time="; value is strtod of the text after it
bool parse_reply_line(const char* line, double& value);

// What one run of ping gave
struct PingRun {
  double ms = -1;        // the reply's time; -1 without one of 0 or more
  int start_error = 0;   // errno of a start that failed (ENOENT: not on PATH)
  int exit_status = -1;  // how it exited when it printed no reply; -1 when it gave one or died
};

// Stages (no shell: ping is started with an argument vector and LC_ALL=C added)
PingRun run_ping(const char* host);
double probe_tcp(const char* host, const char* port);  // connect time, -1 when none completes

// The line that says ping cannot be used (without the newline), or "" when it ran: exit
// status 1 is only "no reply"
std::string ping_failure_notice(const PingRun& run);

// ping, then TCP port 80; -1 at once for a host that breaks the host rule. When port 80 is
// timed because ping could not be used, `ping_notice` gets the line that says so.
double probe_host(const char* host, std::string* ping_notice = nullptr);

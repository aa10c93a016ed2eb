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
  bool socket_refused = false;  // it failed without a reply, saying it may not open its socket
};

// Stages (no shell: ping is started with an argument vector and LC_ALL=C added)
PingRun run_ping(const char* host);
double probe_tcp(const char* host, const char* port);  // connect time, -1 when none completes

// Whether ping's error output says that it may not open its socket (iputils' "socket:
// Operation not permitted", "Permission denied" and "missing cap_net_raw", and the "Lacking
// privilege" and "are you root?" of other pings), as opposed to a failure for one host (a
// network without a route, an unknown name), after which ping still works for others.
bool says_socket_refused(const std::string& error_output);
// The line that says ping itself cannot be used (without the newline): not found, not
// startable, or without its socket; "" when it ran.
std::string ping_failure_notice(const PingRun& run);

// ping, then TCP port 80; -1 at once for a host that breaks the host rule. When port 80 is
// timed because ping could not be used, `ping_notice` gets the line that says so.
double probe_host(const char* host, std::string* ping_notice = nullptr);

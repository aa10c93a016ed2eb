// The latency probe: one run of the system's `ping`, else the time of a TCP connect.
// Results are round-trip times in milliseconds; -1 means lost. Blocks the caller.
#pragma once

// Reply parsing: true when the line holds "time="; value is strtod of the text after it
bool parse_reply_line(const char* line, double& value);

// Stages (no shell: ping is started with an argument vector)
double probe_ping(const char* host);                    // -1 without a time of 0 or more
double probe_tcp(const char* host, const char* port);  // connect time, -1 when none completes

// ping, then TCP port 80; -1 at once for a host that breaks the host rule
double probe_host(const char* host);

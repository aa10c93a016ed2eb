// The host rule and the splitting of the entry's text into host records. A valid host can
// never be read as an option or as anything but one argument of the probe command.
#pragma once
#include <string>
#include <vector>

#include "app/stats.h"

// Host rule: ASCII letters and digits and "-", ".", ":", "_"; not empty, no leading "-"
bool is_valid_host_char(int c);
bool is_valid_host(const char* host);

// Splits at white space into at most 16 records (later valid hosts are dropped silently).
// False at the first bad token, with "hopmon: bad host: TOKEN" (cut to 511 bytes) in
// `message` and the hosts before it kept. An empty or blank text gives "127.0.0.1".
bool split_hosts(const std::string& text, std::vector<HostRecord>& hosts, std::string& message);

// The machine's total network traffic, the values of the log columns rx_bytes and tx_bytes.
#pragma once
#include <string>
#include <vector>

// Received and transmitted byte totals over every interface, as decimal strings, summed
// modulo 2^64; "0" and "0" when the file cannot be opened. Never fails.
std::vector<std::string> sample_net_counters(const char* path = "/proc/net/dev");

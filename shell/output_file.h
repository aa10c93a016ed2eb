// Output files of the shell (the CSV log, the screenshot): their directories made on the way,
// and an open that never waits for the other end of a FIFO or a device.
#pragma once
#include <cstdio>
#include <string>

// Creates the missing directories before the last "/", level by level, failures ignored.
void make_parent_dirs(const std::string& path);
// A FIFO or socket cannot take an output file: opening it waits for another process, and its
// writes can block for ever. Devices and regular files can.
bool is_fifo_or_socket(const std::string& path);
// open(2) with close-on-exec that never waits for the other end of a FIFO or a device; the
// descriptor blocks as usual afterwards. -1 with errno on failure.
int open_without_waiting(const std::string& path, int flags);
// The same as a stream in fdopen's `mode`; null with errno on failure, the descriptor closed.
std::FILE* open_stream_without_waiting(const std::string& path, int flags, const char* mode);

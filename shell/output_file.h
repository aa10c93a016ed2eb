// Output files of the shell (the CSV log, the screenshot): their directories made on the way,
// an open that never waits for the other end of a FIFO or a device, and a file replaced whole
// or not at all.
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

// A file written whole or not at all: the bytes go to a new file in the same folder, renamed
// over the path once all of them are on the disk. A path that is no regular file (a device
// such as /dev/stdout), another user's file, and a file in a folder we may not write are
// written in place.
struct Replacement {
  std::string target;     // the file replaced: the path, or the regular file its link names
  std::string temporary;  // the new file; empty when written in place
  std::FILE* stream = nullptr;
};
// Opens the new file (binary, close-on-exec); false with errno when it cannot be made.
bool open_replacement(const std::string& path, Replacement& replacement);
// Flushes, syncs and closes the stream. Only when nothing failed is the new file renamed over
// the target; otherwise it is removed and the target stays as it was. True when the target now
// holds what was written.
bool finish_replacement(Replacement& replacement);

// Shared by the fuzz targets: a failed check that libFuzzer records as a crash, a private
// scratch folder, and whole-file reads and writes.
#pragma once
#include <cstddef>
#include <string>

// Checks
// Reports `what` on the sanitizer's report stream (kept even when the target's own standard
// streams are discarded) and aborts, so the input is saved as a crash.
[[noreturn]] void fuzz_fail(const char* what);
inline void fuzz_require(bool ok, const char* what) {
  if (!ok) fuzz_fail(what);
}

// Files
const std::string& scratch_dir();  // made on first use, emptied and removed at exit
bool write_whole_file(const std::string& path, const unsigned char* data, std::size_t size);
std::string read_whole_file(const std::string& path);  // empty when missing

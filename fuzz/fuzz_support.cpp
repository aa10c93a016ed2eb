// Support of the fuzz targets.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

namespace {

// Stays empty until scratch_dir() has made the folder, and that emptiness is how both functions
// here tell whether one exists.
std::string scratch;

void remove_scratch() {
  if (scratch.empty()) return;
  if (DIR* dir = opendir(scratch.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The two dot entries are skipped, and the rest is emptied first because rmdir only removes
      // an empty folder.
      if (name != "." && name != "..") unlink((scratch + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(scratch.c_str());
}

}  // namespace

void fuzz_fail(const char* what) {
  const std::string line = std::string("fuzz check failed: ") + what;
  __sanitizer_report_error_summary(line.c_str());
  std::abort();
}

const std::string& scratch_dir() {
  if (scratch.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hopmon-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so it needs writable text; scratch is set only after
    // success.
    if (!mkdtemp(&pattern[0])) fuzz_fail("cannot make the scratch folder");
    scratch = pattern;
    std::atexit(remove_scratch);
  }
  return scratch;
}

bool write_whole_file(const std::string& path, const unsigned char* data, std::size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  // With size 0 nothing is written and data is not touched; fclose still runs after a short write,
  // and its result counts because buffered bytes may fail only then.
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

std::string read_whole_file(const std::string& path) {
  std::string text;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  std::fclose(in);
  return text;
}

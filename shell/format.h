// printf-style formatting appended to a std::string, for texts of any length: one pass into a
// stack buffer, a second straight into the string when the text is longer. Inline, so that a
// program built from a few sources (the fuzzers) needs no further file for it.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

// Appends the formatted text to `out`; an encoding error appends nothing.
__attribute__((format(printf, 2, 3))) inline void append_format(std::string& out, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof small) {
    out.append(small, length);
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + length + 1);
  va_start(args, format);
  std::vsnprintf(&out[start], length + 1, format, args);
  va_end(args);
  out.resize(start + length);
}

// The monotonic clock; inline, so that a program built from a few sources needs no other file.
#pragma once
#include <ctime>

inline timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

inline double monotonic_seconds() {
  const timespec now = monotonic_now();
  return now.tv_sec + now.tv_nsec / 1e9;
}

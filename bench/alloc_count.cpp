/*
 * Replaces the plain global operator new and delete with malloc and free, so that each request
 * bumps one relaxed atomic counter, and reads the heap's size from malloc's own statistics.
 */
#include "bench/alloc_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

long allocation_count() { return allocations.load(std::memory_order_relaxed); }

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// the replacements pair malloc with free, which GCC cannot see through once inlined
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-size new must still return a non-null pointer, so malloc gets at least 1.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

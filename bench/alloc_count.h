// Heap allocations made through operator new since the program started, to show that a warm
// frame allocates nothing of the program's own; and the heap the program holds.
#pragma once
#include <cstddef>

long allocation_count();
// Bytes of heap in use now (malloc's arena and its mapped blocks).
std::size_t heap_in_use();

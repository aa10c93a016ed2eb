// Heap allocations made through operator new since the program started, to show that a warm
// frame allocates nothing of the program's own.
#pragma once

long allocation_count();

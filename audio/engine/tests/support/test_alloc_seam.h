// The test programs' replacement of the global allocation functions: every form goes through one
// hook of the calling thread, so a test can count what a path allocates or make allocations fail
// on its own thread while the bus tasks of the process allocate as usual. Link
// tests/support/test_alloc_seam.cpp into the program.
#ifndef TEST_ALLOC_SEAM_H
#define TEST_ALLOC_SEAM_H

#include <cstddef>

namespace audtest {

// Called before each allocation of this thread with its size; false makes the allocation fail
// (operator new throws std::bad_alloc, the nothrow forms return null). Null: every allocation is
// served.
using AllocHook = bool (*)(size_t size);
void SetThreadAllocHook(AllocHook hook);

}  // namespace audtest

#endif

// The allocator settings the program's main makes before anything else (gui/src/main.cpp): a
// benchmark that runs the program's services in its own process makes the same ones first, so
// that it measures what the program does.
#ifndef VYRA_BENCH_ALLOCATOR_H
#define VYRA_BENCH_ALLOCATOR_H

#include <malloc.h>

namespace vyra_bench {

inline void AllocatorAsTheProgram()
{
    (void)mallopt(M_ARENA_MAX, 2);
    (void)mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

} // namespace vyra_bench

#endif

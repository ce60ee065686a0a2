// Every form of the global allocation functions, so that each pair matches, through the calling
// thread's hook.
#include "test_alloc_seam.h"

#include <cstdlib>
#include <new>

namespace {

thread_local audtest::AllocHook t_hook = nullptr;

void *SeamAlloc(size_t size)
{
    if (t_hook != nullptr && !t_hook(size)) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

// Kept out of line: once a caller inlines operator delete, the optimiser
// would otherwise see free() on what operator new returned and take the
// matched pair for a mismatch.
__attribute__((noinline)) void SeamFree(void *p) noexcept
{
    std::free(p);
}

}  // namespace

namespace audtest {

void SetThreadAllocHook(AllocHook hook)
{
    t_hook = hook;
}

}  // namespace audtest

void *operator new(size_t size)
{
    void *p = SeamAlloc(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new[](size_t size)
{
    return operator new(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return SeamAlloc(size);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return SeamAlloc(size);
}
void operator delete(void *p) noexcept
{
    SeamFree(p);
}
void operator delete[](void *p) noexcept
{
    SeamFree(p);
}
void operator delete(void *p, size_t) noexcept
{
    SeamFree(p);
}
void operator delete[](void *p, size_t) noexcept
{
    SeamFree(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    SeamFree(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    SeamFree(p);
}

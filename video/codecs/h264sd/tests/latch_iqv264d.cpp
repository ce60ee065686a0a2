// A decoder library for the tests: the real H.264 decoder behind a latch. While the latch is
// closed a decode call waits inside the library, as a slow decoder would.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "iqv264d.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_cond;
bool g_closed = false;
int g_inside = 0;

struct Real {
    Real()
    {
        lib = dlopen(REAL_H264D_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        create = reinterpret_cast<decltype(create)>(dlsym(lib, "IQV264D_Create"));
        decode = reinterpret_cast<decltype(decode)>(dlsym(lib, "IQV264D_Decode"));
        del = reinterpret_cast<decltype(del)>(dlsym(lib, "IQV264D_Delete"));
    }
    void *lib;
    uint32_t (*create)(void **, const IQV264D_INIT_PARAM *);
    uint32_t (*decode)(void *, IQV264D_INARGS *, IQV264D_OUTARGS *);
    uint32_t (*del)(void *);
};

Real &R()
{
    static Real real;
    return real;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void LatchClose()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_closed = true;
}

__attribute__((visibility("default"))) void LatchOpen()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_closed = false;
    }
    g_cond.notify_all();
}

// Waits until a decode call waits at the closed latch; false after two seconds.
__attribute__((visibility("default"))) bool LatchWaitInside()
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_cond.wait_for(lock, std::chrono::seconds(10), [] { return g_inside > 0; });
}

__attribute__((visibility("default"))) uint32_t IQV264D_Create(void **handle, const IQV264D_INIT_PARAM *init)
{
    return R().create(handle, init);
}

__attribute__((visibility("default"))) uint32_t IQV264D_Decode(void *handle, IQV264D_INARGS *in, IQV264D_OUTARGS *out)
{
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        ++g_inside;
        g_cond.notify_all();
        g_cond.wait(lock, [] { return !g_closed; });
        --g_inside;
    }
    return R().decode(handle, in, out);
}

__attribute__((visibility("default"))) uint32_t IQV264D_Delete(void *handle)
{
    return R().del(handle);
}

} // extern "C"

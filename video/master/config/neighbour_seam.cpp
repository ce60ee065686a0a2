// The one place the tests watch and answer the calls the configuration hooks make into the
// services around them.
#include <mutex>

#include "video_neighbours.h"

namespace {

std::mutex g_hookLock;
NeighbourHook g_hook;

}  // namespace

void VideoNeighbourSeamSetHook(NeighbourHook hook)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hook = std::move(hook);
}

NeighbourCall MakeNeighbourCall(const char *name, int64_t a0, int64_t a1, int64_t a2, int64_t a3)
{
    NeighbourCall call{name, {a0, a1, a2, a3}, std::string(), nullptr, nullptr, nullptr};
    return call;
}

int NeighbourAnswer(NeighbourCall &call, int dflt)
{
    NeighbourHook hook;
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        hook = g_hook;
    }
    int result = dflt;
    if (hook && hook(call, &result)) {
        return result;
    }
    return dflt;
}

void NeighbourNotice(const char *name)
{
    NeighbourCall call = MakeNeighbourCall(name);
    (void)NeighbourAnswer(call, 0);
}

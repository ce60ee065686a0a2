// The affinities live in one process-wide table; capture threads read it while the GUI thread
// writes it.
#include "vyra_user32.h"

#include <mutex>
#include <unordered_map>

namespace {

std::mutex g_lock;
std::unordered_map<uint64_t, uint32_t> &Table()
{
    static auto *table = new std::unordered_map<uint64_t, uint32_t>(); // outlives every thread
    return *table;
}

}  // namespace

extern "C" int SetWindowDisplayAffinity(uint64_t window, uint32_t affinity)
{
    if (window == 0 || (affinity != WDA_NONE && affinity != WDA_MONITOR && affinity != WDA_EXCLUDEFROMCAPTURE)) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (affinity == WDA_NONE) {
        Table().erase(window);
    } else {
        Table()[window] = affinity;
    }
    return 1;
}

extern "C" int GetWindowDisplayAffinity(uint64_t window, uint32_t *affinity)
{
    if (window == 0 || affinity == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Table().find(window);
    *affinity = it == Table().end() ? WDA_NONE : it->second;
    return 1;
}

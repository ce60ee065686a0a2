/*
 * Looks up wrapper functions by exported name for the callable objects and keeps the counts the
 * tests read. A cache whose pointer is empty calls VlinkCvResolve, which counts the name, takes
 * the library handle from the installed source or else from the adapter library, and asks it for
 * the symbol. One mutex guards the cache list and the counts.
 */
#include "vyra_video_vlink_cv_binder.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_os_file.h"
#include "vyra_video_adapt_common.h"

namespace {

struct BinderState {
    std::mutex mutex;
    std::vector<const VlinkCvCache *> caches;
    std::map<std::string, uint32_t> lookups;
    std::atomic<void *(*)()> handleSource{nullptr};
};

BinderState &State()
{
    // Made by the first object built at load; the objects never reach it when they go.
    static BinderState state;
    return state;
}

} // namespace

VlinkCvCache::VlinkCvCache(const char *name) : m_name(name)
{
    BinderState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.caches.push_back(this);
}

void *VlinkCvResolve(const char *name)
{
    BinderState &state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        ++state.lookups[name];
    }
    // The mutex is released by now, so neither the handle source nor the symbol lookup runs under
    // it.
    void *(*source)() = state.handleSource.load();
    void *handle = source != nullptr ? source() : GetOpencvHandle();
    if (handle == nullptr) {
        return nullptr;
    }
    return OsDLibrarySym(handle, name);
}

void VlinkCvSeamSetHandleSource(void *(*source)())
{
    State().handleSource.store(source);
}

uint32_t VlinkCvSeamLookups(const char *name)
{
    BinderState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.lookups.find(name);
    return it == state.lookups.end() ? 0 : it->second;
}

void VlinkCvSeamForgetAll()
{
    BinderState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // With pointers and counts both cleared, an object's next call resolves again and counts from
    // 1.
    for (const VlinkCvCache *cache : state.caches) {
        cache->Forget();
    }
    state.lookups.clear();
}

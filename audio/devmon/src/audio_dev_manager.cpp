// The one device manager of the library: made by Init with the copied callback table, published
// for the requests once it is complete, and withdrawn before it is destroyed.
#include <memory>
#include <mutex>

#include "audio_win_manager.h"
#include "devmon_internal.h"

namespace devmon {

namespace {

std::mutex g_lifetime;
std::unique_ptr<AudioWinManager> g_owned;

}  // namespace

int32_t AudioDevManagerInit(const char *, const AudMonitCallbacks *callbacks)
{
    std::lock_guard<std::mutex> lock(g_lifetime);
    if (g_owned) {
        return 1;
    }
    // A manager whose enumerator could not be made stays, without it: its requests do nothing and
    // it lists nothing. (A sound server that does not answer yet is no such failure.)
    g_owned = std::make_unique<AudioWinManager>(callbacks);
    PublishManager(g_owned.get());
    return 0;
}

int32_t AudioDevManagerDeInit()
{
    std::unique_ptr<AudioWinManager> ending;
    {
        std::lock_guard<std::mutex> lock(g_lifetime);
        if (CurrentManager() == g_owned.get()) {
            PublishManager(nullptr);
        }
        ending = std::move(g_owned);
    }
    ending.reset();
    return 0;
}

AudioWinManager *OwnedManagerForTest()
{
    std::lock_guard<std::mutex> lock(g_lifetime);
    return g_owned.get();
}

}  // namespace devmon

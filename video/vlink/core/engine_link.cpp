#include "engine_link.h"

#include <atomic>

#include "vyra_video_device_info.h"

namespace {
std::atomic<int> g_preloadAnswer{-1};
}

int VlinkEnginePreloadHwEncRes()
{
    int answer = g_preloadAnswer.load();
    if (answer >= 0) {
        return answer;
    }
    return GetPreloadHwEncRes() ? 1 : 0;
}

void VlinkSeamSetPreloadHwEncRes(int answer)
{
    g_preloadAnswer.store(answer);
}

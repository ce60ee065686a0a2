// The switch until it is built: every call goes to the test's double when one is installed,
// else it logs once and answers its failure value.
#include "switch_pending.h"

#include <atomic>

#include "pending_call.h"

VideoSwitchPending &VideoSwitchSeamPending()
{
    static VideoSwitchPending table{};
    return table;
}

uint32_t SwhvSetCallback(const VyraVideoCallback *record)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().setCallback;
    return fn != nullptr ? fn(record) : VideoPendingFail(__func__, logged, 1u);
}

int Swhv_DeleteTimer(void)
{
    static std::atomic<bool> logged{false};
    return VideoPendingInt(VideoSwitchSeamPending().deleteTimer, __func__, logged, 1);
}

void SwhvDebugRegister(void)
{
    static std::atomic<bool> logged{false};
    VideoPendingRun(VideoSwitchSeamPending().debugRegister, __func__, logged);
}

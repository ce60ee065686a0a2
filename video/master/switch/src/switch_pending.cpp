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
    auto fn = VideoSwitchSeamPending().deleteTimer;
    return fn != nullptr ? fn() : static_cast<int>(VideoPendingFail(__func__, logged, 1u));
}

void SwhvDebugRegister(void)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().debugRegister;
    if (fn != nullptr) {
        fn();
        return;
    }
    (void)VideoPendingFail(__func__, logged, 0u);
}

int JBXVStmProcCtrlDeleteTimer(void)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().stmProcCtrlDeleteTimer;
    return fn != nullptr ? fn() : static_cast<int>(VideoPendingFail(__func__, logged, 1u));
}

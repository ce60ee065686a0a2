// The switch's calls that a test may stand in for: each goes to the test's double when one is
// installed; else to the switch itself, or, for a call not built yet, a line logged once and
// its failure value.
#include "switch_pending.h"

#include <atomic>

#include "pending_call.h"
#include "swhv_internal.h"

VideoSwitchPending &VideoSwitchSeamPending()
{
    static VideoSwitchPending table{};
    return table;
}

uint32_t SwhvSetCallback(const VyraVideoCallback *record)
{
    // A test may stand in for the switch to see the record as main control hands it over.
    auto fn = VideoSwitchSeamPending().setCallback;
    return fn != nullptr ? fn(record) : SwhvKeepCallback(record);
}

int Swhv_DeleteTimer(void)
{
    static std::atomic<bool> logged{false};
    return VideoPendingInt(VideoSwitchSeamPending().deleteTimer, __func__, logged, 1);
}

void SwhvDebugRegister(void)
{
    // A test of the service's start-up may stand in for the registration.
    auto fn = VideoSwitchSeamPending().debugRegister;
    if (fn != nullptr) {
        fn();
        return;
    }
    SwhvRegisterDebugCommands();
}

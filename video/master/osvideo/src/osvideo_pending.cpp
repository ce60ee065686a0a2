// The calls of the OS video layer not built yet: every call goes to the test's double when one
// is installed, else it logs once and answers its failure value.
#include "osvideo_pending.h"

#include <atomic>

#include "osv_debug_cmd.h"
#include "pending_call.h"

VideoOsVideoPending &VideoOsVideoSeamPending()
{
    static VideoOsVideoPending table{};
    return table;
}

int VyraVideoOsSetWinReportCb(VyraVideoWinReportFunc fn)
{
    static std::atomic<bool> logged{false};
    auto bound = VideoOsVideoSeamPending().setWinReportCb;
    if (bound != nullptr) {
        return bound(fn);
    }
    (void)VideoPendingFail(__func__, logged, 0u);
    return VYRA_VIDEO_OS_NOT_BOUND;
}

void OSV_RegDebugFun(void)
{
    if (auto fn = VideoOsVideoSeamPending().regDebugFun; fn != nullptr) {
        fn();
        return;
    }
    OsvRegDebugCommands();
}

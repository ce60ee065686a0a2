// The conference media control until it is built: every call goes to the test's double when
// one is installed, else it logs once and answers its failure value.
#include "conf_pending.h"

#include <atomic>

#include "pending_call.h"
#include "vyra_video_conf.h"

// Stands in for conference calls until their own code exists. VideoConfSeamPending hands out one
// shared table of function pointers, and each call reads its entry there: a set entry is run and
// its answer passed on, an empty one leads to the pending helper with the function's name, its own
// log flag and a failure value. A test has to fill the table before it makes the call.
VideoConfPending &VideoConfSeamPending()
{
    static VideoConfPending table{};
    return table;
}

uint32_t JBX_V_Conf_Start(uint32_t type)
{
    // One flag per function, so the log of one call does not silence that of another.
    static std::atomic<bool> logged{false};
    auto fn = VideoConfSeamPending().confStart;
    return fn != nullptr ? fn(type) : VideoPendingFail(__func__, logged, 1u);
}

int Jbxv_DeleteWallpaperTime(void)
{
    static std::atomic<bool> logged{false};
    return VideoPendingInt(VideoConfSeamPending().deleteWallpaperTime, __func__, logged, 1);
}

uint32_t JBX_V_Conf_End(void)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoConfSeamPending().confEnd;
    return fn != nullptr ? fn() : VideoPendingFail(__func__, logged, 1u);
}

// The void form: no answer can report the failure, so the helper's result is dropped.
#define VIDEO_CONF_PENDING_VOID(name, member)                \
    void name(void)                                          \
    {                                                        \
        static std::atomic<bool> logged{false};              \
        auto fn = VideoConfSeamPending().member;             \
        if (fn != nullptr) {                                 \
            fn();                                            \
            return;                                          \
        }                                                    \
        (void)VideoPendingFail(__func__, logged, 0u);        \
    }

VIDEO_CONF_PENDING_VOID(JBXV_KillStmSend10MSTimer, killStmSend10MSTimer)
VIDEO_CONF_PENDING_VOID(JbxvInitCommAdp, initCommAdp)
VIDEO_CONF_PENDING_VOID(JbxvInitStm, initStm)
VIDEO_CONF_PENDING_VOID(JBXV_StmInit, stmInit)
VIDEO_CONF_PENDING_VOID(JbxvStmWallpaperDecInitial, stmWallpaperDecInitial)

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
    // A test of the service's shutdown may stand in for the deletion.
    auto fn = VideoSwitchSeamPending().deleteTimer;
    return fn != nullptr ? fn() : SwhvDeleteOwnTimer();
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

void *SWHV_InitSecRestorHandle(int chanNo, int vidPtl, int isSvc, int h263Plus, int openFlag)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().initSecRestorHandle;
    if (fn != nullptr) {
        return fn(chanNo, vidPtl, isSvc, h263Plus, openFlag);
    }
    (void)VideoPendingFail(__func__, logged, 0u);
    return nullptr;
}

void *SWHV_InitSecDecHandle(int chanNo, int vidPtl, int isSvc, int ignored)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().initSecDecHandle;
    if (fn != nullptr) {
        return fn(chanNo, vidPtl, isSvc, ignored);
    }
    (void)VideoPendingFail(__func__, logged, 0u);
    return nullptr;
}

uint32_t SWHV_DeleteOneEcDecChannl(void *handle)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().deleteOneEcDecChannl;
    return fn != nullptr ? fn(handle) : VideoPendingFail(__func__, logged, 1u);
}

uint32_t SWHV_DeleteOneEcEncChannl(void *handle)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().deleteOneEcEncChannl;
    return fn != nullptr ? fn(handle) : VideoPendingFail(__func__, logged, 1u);
}

uint32_t SWHV_StmSecSetDecSwitch(void *handle, int chanNo, int onOff)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().stmSecSetDecSwitch;
    return fn != nullptr ? fn(handle, chanNo, onOff) : VideoPendingFail(__func__, logged, 1u);
}

uint32_t SWHV_SecSetDecVidPtl(void *handle, int chanNo, int vidPtl)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().secSetDecVidPtl;
    return fn != nullptr ? fn(handle, chanNo, vidPtl) : VideoPendingFail(__func__, logged, 1u);
}

uint32_t SwhvStmSecSetEncSwitch(void *handle, int onOff)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().stmSecSetEncSwitch;
    return fn != nullptr ? fn(handle, onOff) : VideoPendingFail(__func__, logged, 1u);
}

void *SwhvCreateH263PlusVsH263Obj(const H263PLUSVSH263_PARAMS *params)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().initH263PlusVsH263Handle;
    if (fn != nullptr) {
        return fn(params);
    }
    (void)VideoPendingFail(__func__, logged, 0u);
    return nullptr;
}

uint32_t SWHV_DeleteOneH263PlusVsH263Channl(void *handle)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoSwitchSeamPending().deleteOneH263PlusVsH263Channl;
    return fn != nullptr ? fn(handle) : VideoPendingFail(__func__, logged, 1u);
}

void SwhvRecvPollOnce()
{
    // A test may count the polls (and run the real one from its double).
    auto fn = VideoSwitchSeamPending().recvPoll;
    if (fn != nullptr) {
        fn();
        return;
    }
    (void)SWHV_ProcRecvBuffer();
}

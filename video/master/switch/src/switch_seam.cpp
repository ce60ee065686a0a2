// The switch's calls that a test may stand in for: each goes to the test's double when one is
// installed, else to the switch itself.
#include "switch_seam.h"

#include "swhv_internal.h"
#include "swhv_secprocess.h"

VideoSwitchSeam &VideoSwitchSeamTable()
{
    static VideoSwitchSeam table{};
    return table;
}

uint32_t SwhvSetCallback(const VyraVideoCallback *record)
{
    // A test may stand in for the switch to see the record as main control hands it over.
    auto fn = VideoSwitchSeamTable().setCallback;
    return fn != nullptr ? fn(record) : SwhvKeepCallback(record);
}

int Swhv_DeleteTimer(void)
{
    // A test of the service's shutdown may stand in for the deletion.
    auto fn = VideoSwitchSeamTable().deleteTimer;
    return fn != nullptr ? fn() : SwhvDeleteOwnTimer();
}

void SwhvDebugRegister(void)
{
    // A test of the service's start-up may stand in for the registration.
    auto fn = VideoSwitchSeamTable().debugRegister;
    if (fn != nullptr) {
        fn();
        return;
    }
    SwhvRegisterDebugCommands();
}

void *SWHV_InitSecRestorHandle(int chanNo, int vidPtl, int isSvc, int h263Plus, int openFlag)
{
    auto fn = VideoSwitchSeamTable().initSecRestorHandle;
    return fn != nullptr ? fn(chanNo, vidPtl, isSvc, h263Plus, openFlag)
                         : SwhvSecInitRestorHandle(chanNo, vidPtl, isSvc, h263Plus, openFlag);
}

void *SWHV_InitSecDecHandle(int chanNo, int vidPtl, int isSvc, int ignored)
{
    auto fn = VideoSwitchSeamTable().initSecDecHandle;
    return fn != nullptr ? fn(chanNo, vidPtl, isSvc, ignored) : SwhvSecInitDecHandle(chanNo, vidPtl, isSvc, ignored);
}

uint32_t SWHV_DeleteOneEcDecChannl(void *handle)
{
    auto fn = VideoSwitchSeamTable().deleteOneEcDecChannl;
    return fn != nullptr ? fn(handle) : SwhvSecDeleteDecChannl(handle);
}

uint32_t SWHV_DeleteOneEcEncChannl(void *handle)
{
    auto fn = VideoSwitchSeamTable().deleteOneEcEncChannl;
    return fn != nullptr ? fn(handle) : SwhvSecDeleteEncChannl(handle);
}

uint32_t SWHV_StmSecSetDecSwitch(void *handle, int chanNo, int onOff)
{
    auto fn = VideoSwitchSeamTable().stmSecSetDecSwitch;
    return fn != nullptr ? fn(handle, chanNo, onOff) : SwhvSecSetDecSwitch(handle, chanNo, onOff);
}

uint32_t SWHV_SecSetDecVidPtl(void *handle, int chanNo, int vidPtl)
{
    auto fn = VideoSwitchSeamTable().secSetDecVidPtl;
    return fn != nullptr ? fn(handle, chanNo, vidPtl) : SwhvSecSetDecVidPtl(handle, chanNo, vidPtl);
}

uint32_t SwhvStmSecSetEncSwitch(void *handle, int onOff)
{
    auto fn = VideoSwitchSeamTable().stmSecSetEncSwitch;
    return fn != nullptr ? fn(handle, onOff) : SwhvSecSetEncSwitch(handle, onOff);
}

void *SwhvCreateH263PlusVsH263Obj(H263PLUSVSH263_PARAMS *params)
{
    auto fn = VideoSwitchSeamTable().initH263PlusVsH263Handle;
    return fn != nullptr ? fn(params) : SWHV_InitH263PlusVsH263Handle(params, nullptr);
}

uint32_t SWHV_DeleteOneH263PlusVsH263Channl(void *handle)
{
    auto fn = VideoSwitchSeamTable().deleteOneH263PlusVsH263Channl;
    return fn != nullptr ? fn(handle) : SwhvDeleteH263PlusVsH263Channl(handle);
}

void SwhvRecvPollOnce()
{
    // A test may count the polls (and run the real one from its double).
    auto fn = VideoSwitchSeamTable().recvPoll;
    if (fn != nullptr) {
        fn();
        return;
    }
    (void)SWHV_ProcRecvBuffer();
}

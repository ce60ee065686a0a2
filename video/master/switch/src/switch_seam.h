// The calls of the switch a test may stand in for: a test installs its double in this table.
// Without one each call runs the switch's own body.
#ifndef VIDEO_SWITCH_SEAM_H
#define VIDEO_SWITCH_SEAM_H

#include <cstdint>

#include "swhv_types.h"
#include "vyra_video_switch.h"

struct VideoSwitchSeam {
    uint32_t (*setCallback)(const VyraVideoCallback *record);
    int (*deleteTimer)();
    void (*debugRegister)();
    // The FEC objects of the channels: restore and decoder handles, their switch and protocol
    // commands, and the deletion of every handle a channel record may hold.
    void *(*initSecRestorHandle)(int chanNo, int vidPtl, int isSvc, int h263Plus, int openFlag);
    void *(*initSecDecHandle)(int chanNo, int vidPtl, int isSvc, int ignored);
    uint32_t (*deleteOneEcDecChannl)(void *handle);
    uint32_t (*deleteOneEcEncChannl)(void *handle);
    uint32_t (*stmSecSetDecSwitch)(void *handle, int chanNo, int onOff);
    uint32_t (*secSetDecVidPtl)(void *handle, int chanNo, int vidPtl);
    uint32_t (*stmSecSetEncSwitch)(void *handle, int onOff);
    // The H.263+/H.263 conversion objects.
    void *(*initH263PlusVsH263Handle)(H263PLUSVSH263_PARAMS *params);
    uint32_t (*deleteOneH263PlusVsH263Channl)(void *handle);
    // The 10 ms receive poll of the remote channels (a test's observer).
    void (*recvPoll)();
};

VideoSwitchSeam &VideoSwitchSeamTable();

// The FEC handle calls of the channels (failure values: 0 handles, 1 results).
void *SWHV_InitSecRestorHandle(int chanNo, int vidPtl, int isSvc, int h263Plus, int openFlag);
void *SWHV_InitSecDecHandle(int chanNo, int vidPtl, int isSvc, int ignored);
uint32_t SWHV_DeleteOneEcDecChannl(void *handle);
uint32_t SWHV_DeleteOneEcEncChannl(void *handle);
uint32_t SWHV_StmSecSetDecSwitch(void *handle, int chanNo, int onOff);
uint32_t SWHV_SecSetDecVidPtl(void *handle, int chanNo, int vidPtl);
// Switches an FEC encoder handle off (0) or on (1): 0 or 1.
uint32_t SwhvStmSecSetEncSwitch(void *handle, int onOff);
// A conversion object for the parameter record, or null; its deletion: 0 or 1.
void *SwhvCreateH263PlusVsH263Obj(H263PLUSVSH263_PARAMS *params);
uint32_t SWHV_DeleteOneH263PlusVsH263Channl(void *handle);
// One poll of the remote channels' share queues.
void SwhvRecvPollOnce();

#endif

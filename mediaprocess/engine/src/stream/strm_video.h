// What the video processing gets of a stream: its processing channel and parameter record, the
// hooks it sets on a channel (packet, read, receive recovery, the engine-wide I-frame judge) and
// the question whether the receive buffer holds an I-frame.
#ifndef STRM_VIDEO_H
#define STRM_VIDEO_H

#include <stdint.h>

#include "strm_model.h"

// The parameters a video stream's configuration hands to the video processing.
struct VidCfgParam {
    uint32_t strmNo;
    uint32_t proto;
    uint8_t payload;
    uint8_t dtmfPayload;
    uint32_t ssrc;
    uint8_t isFixed;
    uint32_t bitrate;
    uint32_t lineBitrate;
    uint32_t jbms;
    uint32_t sample;
    uint32_t extendId;
    uint8_t arq;
    uint8_t nack;
    uint32_t antiloss; // 2, 3 or 5 for protection levels 0, 1, 2; else 0
    uint32_t streamType;
};

// 0 for a video or aux stream of direction send or receive, else 1.
uint32_t VidInitProcChannel(uint32_t strmNo);
// 0, or 1 for a null record.
uint32_t VidConfigureParam(const VidCfgParam *cfg);

// Hooks of a valid stream's channel in use; 0, or 1.
uint32_t StrmSetPacketHook(uint32_t strmNo, StrmPacketHook hook);
uint32_t StrmSetReadHook(uint32_t strmNo, StrmReadHook hook);
// Stored on the channel; its RTP instance then asks the hook before each receive recovery.
uint32_t StrmSetRecvRecoveryHook(uint32_t strmNo, void (*hook)(uint32_t strmNo));
// The test of a packet for an I-frame, for every instance.
void StrmSetIFrameJudge(uint32_t (*judge)(const uint8_t *packet, uint32_t len));
// True when the stream's receive buffer holds a packet the judge calls an I-frame.
bool StrmRecvBufferHasIFrame(uint32_t strmNo);

#endif

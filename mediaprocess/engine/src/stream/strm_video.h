// What the video processing gets of a stream: the hooks it sets on a channel (packet, read,
// receive recovery, after-sort, the engine-wide I-frame judge) and the question whether the
// receive buffer holds an I-frame.
#ifndef STRM_VIDEO_H
#define STRM_VIDEO_H

#include <stdint.h>

#include "strm_model.h"
#include "vyra_vidproc.h"

// Hooks of a valid stream's channel in use; 0, or 1.
uint32_t StrmSetPacketHook(uint32_t strmNo, StrmPacketHook hook);
uint32_t StrmSetReadHook(uint32_t strmNo, StrmReadHook hook);
// Stored on the channel; its RTP instance then asks the hook for the numbers of each receive
// recovery round (-1 from the hook: the instance chooses them itself).
uint32_t StrmSetRecvRecoveryHook(uint32_t strmNo, StrmRecoveryHook hook);
// Stored on the channel; its RTP instance calls it after each packet sorted into its receive cache.
uint32_t StrmSetAfterSortHook(uint32_t strmNo, StrmAfterSortHook hook);
// Gives an existing instance of the channel the two receive hooks the channel holds.
void StrmApplyRecvHooks(StrmChannel *channel);
// The test of a packet for an I-frame, for every instance.
void StrmSetIFrameJudge(uint32_t (*judge)(const uint8_t *packet, uint32_t len));
// True when the stream's receive buffer holds a packet the judge calls an I-frame.
bool StrmRecvBufferHasIFrame(uint32_t strmNo);

#endif

// The switch's FEC handles and its relay to remote sites: the memory the VidEc objects live in
// (one pool buffer per object), the restore and decoder handles with their commands, the
// fan-out of a source channel's packets to the remote channels that take it, the staging list
// of each channel written to its share queue in bulk, and the conversion channels that a
// registered H.263+/H.263 object would serve. Everything here runs on the SWHV task.
#ifndef SWHV_SECPROCESS_H
#define SWHV_SECPROCESS_H

#include <cstdint>

#include "swhv_types.h"
#include "vyra_video_swhv.h"
#include "vyra_video_videc.h"

// ---- Memory of the VidEc objects ---------------------------------------------------------------

// The size checks: the blocks' sizes must stay below the pool buffer less this margin.
constexpr uint32_t kSwhvMemMargin = 80u;
constexpr uint32_t kSwhvSecDecMemLimit = SWHV_SEC_DEC_BUF_SIZE - kSwhvMemMargin;
constexpr uint32_t kSwhvSecEncMemLimit = SWHV_SEC_ENC_BUF_SIZE - kSwhvMemMargin;
constexpr uint32_t kSwhvConvMemLimit = SWHV_H263_CONV_BUF_SIZE - kSwhvMemMargin;
// The shared table the creations and deletions fill (five records).
constexpr int kSwhvMemTabNum = 5;
// Live decoder and restore handles: one decoder pool buffer each.
constexpr uint32_t kSwhvMaxSecDecHandles = SWHV_SEC_DEC_BUF_NUM;
// The FEC channel numbers the switch gives its handles.
constexpr uint32_t kSwhvFecChanBase = 0x10000u;

// Supply `count` records from one buffer of the decoder (204800), encoder (11264) or conversion
// (270080) pool, laid out in record order with each record's alignment slack: 0, or 1.
uint32_t SWHV_MallocMemory4SECDec(TagVidEcMemRec *memTab, int count);
uint32_t SWHV_MallocMemory4SECEnc(TagVidEcMemRec *memTab, int count);
uint32_t SWHV_MallocMemoryH263PlusVsH263(TagVidEcMemRec *memTab, int count);
// Give the first record's buffer back and clear the records' addresses: 0, or 1 (null table).
uint32_t SWHV_FreeMem4SECDec(TagVidEcMemRec *memTab, int count);
uint32_t SWHV_FreeMem4SECEnc(TagVidEcMemRec *memTab, int count);
uint32_t SWHV_FreeMemH263PlusVsH263(TagVidEcMemRec *memTab, int count);

// ---- FEC handles -------------------------------------------------------------------------------

// A decoder object in one decoder pool buffer, its function table in the handle's first word:
// the handle, or null.
void *SWHV_CreateOneEcDecChannl(const VidEcDecIntfcFxns *fxns, EcDecParams *params);
// The bodies behind the channel's calls (switch_seam.h): the handles, their deletion and
// their two commands.
void *SwhvSecInitRestorHandle(int chanNo, int vidPtl, int isSvc, int h263Plus, int openFlag);
void *SwhvSecInitDecHandle(int chanNo, int vidPtl, int isSvc, int ignored);
uint32_t SwhvSecDeleteDecChannl(void *handle);
uint32_t SwhvSecDeleteEncChannl(void *handle);
uint32_t SwhvSecSetDecSwitch(void *handle, int chanNo, int onOff);
uint32_t SwhvSecSetDecVidPtl(void *handle, int chanNo, int vidPtl);
uint32_t SwhvSecSetEncSwitch(void *handle, int onOff);
// The print function handed to the objects: 0, or -1.
int SWHV_TRACE4SecCBB(const char *format, ...);
// The decoder function table the handles are made with; null: the VidEc decoder's own.
void SwhvSeamSetSecDecFxns(const VidEcDecIntfcFxns *fxns);

// ---- Relay to remote sites ---------------------------------------------------------------------

// One packet into a queue buffer of the channel's share queue, appended to its staging list: 0,
// or 1. Outside a batch the list is written out at once.
uint32_t SWHV_SendRTPPacketToRtp(int chanNo, const void *rtp, int length);
// A source channel's packet to every remote channel that takes it as source: 0, or 1.
uint32_t SWHV_SendRTPPacketToRMSite(int srcChanNo, const void *rtp, int length, int ignored, int srcH263Plus);
void SWHV_SendRTPPacket(SWHV_CHAN_INFO_S *src, unsigned dstChanNo, const void *rtp, int length,
                        unsigned srcH263Plus);
// 1 when an H.263 packet may not pass directly between the two sides, else 0.
uint32_t SWHV_IsH263vsH263Plus(const SWHV_CHAN_INFO_S *src, const SWHV_CHAN_INFO_S *dst, int srcH263Plus);
// The send callbacks of the decoder and restore handles and of a channel without FEC: 0, or 1.
// The buffer is given back to the FEC packet pool in every case.
uint32_t SWHV_SendFullRtpBuf4SECD(int fecChanNo, const void *rtp, int length);
uint32_t SWHV_SendFullRtpBuf4SECR(int fecChanNo, const void *rtp, int length);
uint32_t SWHV_SendFullRtpBufNoSECCap(int chanNo, const void *rtp, int length);
// Raises the key-frame count of every remote channel fed by `src` that still waits.
void SWHV_RefreshIFrameCount(const SWHV_CHAN_INFO_S *src);

// A batch of sends: staged packets are written to their share queues in one bulk write per
// channel when the outermost batch ends. Batches nest.
void SwhvSendBatchBegin();
void SwhvSendBatchEnd();
// The staging list's capacity (its record's area holds this many queue buffers).
constexpr uint32_t kSwhvStagingCap = SWHV_BUFFER_INFO_AREA / sizeof(void *);
// Packets freed because their channel's staging list was full.
uint32_t SwhvStagingOverflows();
// Writes a channel's staged queue buffers to its share queue in one bulk write (the queue
// buffers are freed when the write fails): the number written.
uint32_t SwhvFlushStaging(uint32_t chanNo);

// ---- Conversion channels -----------------------------------------------------------------------

void *SWHV_InitH263PlusVsH263Handle(H263PLUSVSH263_PARAMS *params, void *existing);
void *SWHV_CreateOneH263PlusVsH263Channl(const H263PLUSVSH263_FXNS *fxns, H263PLUSVSH263_PARAMS *params);
uint32_t SwhvDeleteH263PlusVsH263Channl(void *handle);
uint32_t SWHV_SendFullRTPBufToH263PlusVsH263(int chanNo, const void *rtp, int length);
int SWHV_H263PlusVsH263SndFullRtpBuf(int chanNo, void *rtp, int length);
int SWHV_TRACEH263PlusVsH263CBB(const char *format, ...);
// Feeds one packet to a channel's conversion object: 0, or 1.
uint32_t SWHV_SendToH263PlusVsH263Proc(SWHV_CHAN_INFO_S *chan, uint8_t *data, int length);

#endif

// The stream side's task "MediaProRtpTak": its start, the pool of 512 message blocks that carry
// posted calls, the posting operations, and stream timers whose ticks only post.
#ifndef STRM_TASK_H
#define STRM_TASK_H

#include <stdint.h>

#include "strm_model.h"
#include "vyra_os_msg.h"

#define STRM_MSG_BLOCKS 512u
#define STRM_MSG_INDEX_MASK 0x3FFu
#define STRM_MSG_DATA_LEN 3560u
#define STRM_TIMER_DATA_LEN (STRM_MSG_DATA_LEN - 4u)
#define STRM_MSG_ASYNC_ID 255u
#define STRM_TIMER_MIN_MS 10u

// A posted call: (argument, data, data length).
typedef void (*StrmAsyncEntry)(uint32_t arg, void *data, uint32_t len);
typedef void (*StrmHidStatusCallback)(uint8_t status);

// 0, or 1 "Stream task run failed" (registry or records could not start).
extern "C" uint32_t STRM_TaskRun(StrmEventCallback callback, StrmHidStatusCallback hidCallback);
// Whether the stream side runs (an engine event callback has been stored).
bool StrmTaskIsRunning();

// A periodic stream timer: the id of its block, or 0 (period below 10 ms, no block, no timer).
uint32_t StrmCreateTimer(StrmAsyncEntry entry, uint32_t periodMs, uint32_t arg, const void *data, uint32_t len);
void StrmDeleteTimer(uint32_t *timer);

// 0 posted (or dropped for want of a block), 1 refused or the send failed.
uint32_t StrmAsyncFunction(StrmAsyncEntry entry, uint32_t arg, const void *data, uint32_t len);
uint32_t StrmAsyncOsMsgFunction(StrmAsyncEntry entry, uint32_t arg, const void *data, uint32_t len,
                                uint32_t msgId);
uint32_t StrmAsyncMsgToMain(uint32_t msgId, const void *data, uint32_t len);
// Handler of the stream task.
extern "C" int STRM_MsgHandle(TagMsgBlock *msg);
// Runs and frees the block a posted message names.
void StrmAsyncFuncProc(uint32_t blockId);
// "\r\nMessage: MsgUsed=%d MsgLost=%u\r\n"; the characters written.
uint32_t StrmMsgUsagePrint(char *text, uint32_t size);

// ---- Tests ----
uint32_t StrmMsgUsedForTest();
uint32_t StrmMsgLostForTest();

// The USB HID link's send of one packet of a stream of the media type: 0 when the link took it.
// The HID module registers it (null: streams on the HID link refuse their packets).
typedef uint32_t (*StrmHidSendFunc)(uint32_t strmNo, uint32_t mediaType, const uint8_t *data, uint32_t len);
void StrmSetHidSend(StrmHidSendFunc send);

#endif

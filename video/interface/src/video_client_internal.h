// Inside the video client: its log line, its trace line, the service name and the seams the
// tests reach them through.
#ifndef VIDEO_CLIENT_INTERNAL_H
#define VIDEO_CLIENT_INTERNAL_H

#include <cstdint>

#include "vyra_om_log_client.h"
#include "vyra_video_log.h"
#include "vyra_video_msg.h"

VyraOmLogTap VideoCliLogTap();
// Records go to the video private log ("Video.log"), the default log before it exists.
#define VIDEO_CLI_LOG(level, ...) \
    VYRA_OM_LIB_LOG(VideoCliLogTap(), VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), (level), __VA_ARGS__)
#define VIDEO_CLI_ERR(...) VIDEO_CLI_LOG(VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define VIDEO_CLI_INFO(...) VIDEO_CLI_LOG(VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)
#define VIDEO_CLI_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetVideoTracLevel(), (level), "JBXV", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

// The service name becomes the own process name, or the fallback when it cannot be learnt.
void VideoCliAdoptServiceName();
// Back to the empty name of a library that was never started.
void VideoCliClearServiceName();

// ---- The registered notification function (one atomic word) --------------------------------
#include "vyra_video_notify.h"
VyraVideoNotifyFunc VideoCliNotifyFunc();
void VideoCliSetNotifyFunc(VyraVideoNotifyFunc fn);

// ---- Send forms of the exported calls: result only (R), with a reply record (G), one-way (A).
// A failure is logged as "<call> failed[<code>]."
int VideoCliSendR(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2, const void *data,
                  uint32_t len);
int VideoCliSendG(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2, const void *data,
                  uint32_t len, void *out, uint32_t outLen);
int VideoCliSendA(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2);

// ---- Time: every long wait of the library goes through these --------------------------------
// The time-out actually given to the bus for a specified one.
uint32_t VideoCliTimeout(uint32_t ms);
void VideoCliSleepMs(uint32_t ms);

// ---- Seams for the tests ---------------------------------------------------------------------
void VideoCliSeamSetLogTap(VyraOmLogTap tap);
// Every bus wait becomes ms (0: the specified ones).
void VideoCliSeamSetTimeout(uint32_t ms);
// Sleeps are handed to fn instead of being slept (null: real sleeps).
void VideoCliSeamSetSleeper(void (*fn)(uint32_t ms));

#endif

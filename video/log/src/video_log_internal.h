// Inside the video trace library: its log line and the seams its tests reach it through.
#ifndef VIDEO_LOG_INTERNAL_H
#define VIDEO_LOG_INTERNAL_H

#include "vyra_om_log_client.h"
#include "vyra_video_log.h"

VyraOmLogTap VideoLogTap();
// A record of the given log type (a private log id, or 0..3 for the general logs).
#define VIDEO_LOG_TO(logType, level, ...) VYRA_OM_LIB_LOG(VideoLogTap(), (logType), (level), __VA_ARGS__)

// Tests: see every log line of the library; load another file as the debug-shell client
// (null restores the shipped name).
void VideoLogSeamSetLogTap(VyraOmLogTap tap);
void VideoLogSeamSetSshLibrary(const char *fileName);
// Tests: forget the created private logs.
void VideoLogSeamResetPrivateLogs();

#endif

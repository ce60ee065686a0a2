/*
 * Log lines of the codec plug-ins: the module log of the video service (error and info lines
 * with the plug-in's module tag) and the video trace with the module "JBXV".
 */
#ifndef CODEC_LOG_H
#define CODEC_LOG_H

#include "vyra_om_log_client.h"
#include "vyra_video_log.h"

VyraOmLogTap CodecLogTap();
/* Tests read the plug-in's log lines through a tap (null: none). */
void CodecSeamSetLogTap(VyraOmLogTap tap);

#define CODEC_LOG(level, ...) \
    VYRA_OM_LIB_LOG(CodecLogTap(), VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), (level), __VA_ARGS__)
#define CODEC_ERR(...) CODEC_LOG(VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define CODEC_WARN(...) CODEC_LOG(VYRA_OM_LOG_LEVEL_WARNING, __VA_ARGS__)
#define CODEC_INFO(...) CODEC_LOG(VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)
#define CODEC_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetVideoTracLevel(), (level), "JBXV", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

/* Marks the names a plug-in exports (its version script lists them). */
#define VYRA_CODEC_PLUGIN_EXPORT __attribute__((visibility("default")))

#endif

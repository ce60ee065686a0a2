// Log lines of the decoder plug-in: the module log, and the same text in the video trace.
#ifndef H264SD_SD_LOG_H
#define H264SD_SD_LOG_H

#include "codec_log.h"

#define SD_LOG_TRACE(omLevel, traceLevel, ...)  \
    do {                                        \
        CODEC_LOG((omLevel), __VA_ARGS__);      \
        CODEC_TRACE((traceLevel), __VA_ARGS__); \
    } while (0)
#define SD_ERR_T(...) SD_LOG_TRACE(VYRA_OM_LOG_LEVEL_ERROR, 1u, __VA_ARGS__)
#define SD_WARN_T(...) SD_LOG_TRACE(VYRA_OM_LOG_LEVEL_WARNING, 2u, __VA_ARGS__)
#define SD_INFO_T(...) SD_LOG_TRACE(VYRA_OM_LOG_LEVEL_INFO, 3u, __VA_ARGS__)

#endif

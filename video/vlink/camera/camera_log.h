// The camera road's messages: each goes to the capture-graph trace and to the module log, with
// the few exceptions its callers write by hand.
#ifndef CAMERA_LOG_H
#define CAMERA_LOG_H

#include "vlink_log.h"

#define CAMERA_ERR(fmt, ...)                               \
    do {                                                   \
        VLINK_TRACE(VLINK_TRACE_ERR, fmt, ##__VA_ARGS__);  \
        VLINK_ERR(fmt, ##__VA_ARGS__);                     \
    } while (0)
#define CAMERA_WARN(fmt, ...)                              \
    do {                                                   \
        VLINK_TRACE(VLINK_TRACE_WRN, fmt, ##__VA_ARGS__);  \
        VLINK_WARN(fmt, ##__VA_ARGS__);                    \
    } while (0)
#define CAMERA_INFO(fmt, ...)                              \
    do {                                                   \
        VLINK_TRACE(VLINK_TRACE_INF, fmt, ##__VA_ARGS__);  \
        VLINK_INFO(fmt, ##__VA_ARGS__);                    \
    } while (0)
// Trace only.
#define CAMERA_DEBUG(fmt, ...) VLINK_TRACE(VLINK_TRACE_DTL, fmt, ##__VA_ARGS__)

#endif

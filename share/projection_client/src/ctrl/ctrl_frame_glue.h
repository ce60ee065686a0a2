// The two services of the library's core that the control-channel codec uses: the module log
// line and the terminated-text check of device JSON bodies.
#ifndef PROJECTION_CLIENT_CTRL_FRAME_GLUE_H
#define PROJECTION_CLIENT_CTRL_FRAME_GLUE_H

#include <cstdint>

#include "projection_client_internal.h"

constexpr uint32_t CTRL_LOG_ERROR = PROJECTION_LOG_ERROR;
constexpr uint32_t CTRL_LOG_WARNING = PROJECTION_LOG_WARNING;
constexpr uint32_t CTRL_LOG_INFO = PROJECTION_LOG_INFO;
constexpr uint32_t CTRL_LOG_DEBUG = PROJECTION_LOG_DEBUG;

#define CTRL_FRAME_LOG(level, ...) PC_LOG((level), __VA_ARGS__)

// True when text holds a NUL within its first length bytes and 0 < length <= 8192.
bool CtrlFrameBodyIsText(const uint8_t *text, uint32_t length);

#endif  // PROJECTION_CLIENT_CTRL_FRAME_GLUE_H

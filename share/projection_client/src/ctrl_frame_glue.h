// The two services of the library's core that the control-channel codec uses: the module log
// line and the terminated-text check of device JSON bodies.
#ifndef PROJECTION_CLIENT_CTRL_FRAME_GLUE_H
#define PROJECTION_CLIENT_CTRL_FRAME_GLUE_H

#include <cstdint>

constexpr uint32_t CTRL_LOG_ERROR = 1;
constexpr uint32_t CTRL_LOG_WARNING = 2;
constexpr uint32_t CTRL_LOG_INFO = 3;
constexpr uint32_t CTRL_LOG_DEBUG = 4;

void CtrlFrameLogPrint(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
#define CTRL_FRAME_LOG(level, ...) CtrlFrameLogPrint((level), __FILE__, __LINE__, __VA_ARGS__)

// True when text holds a NUL within its first length bytes and 0 < length <= 8192.
bool CtrlFrameBodyIsText(const uint8_t *text, uint32_t length);

#endif  // PROJECTION_CLIENT_CTRL_FRAME_GLUE_H

// The one log hook of this test program (the switch keeps the first one installed): every line
// as "<level> <module>: <text>".
#ifndef HAL_LOG_RECORDER_H
#define HAL_LOG_RECORDER_H

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ivoxel.h"

namespace hal_test {

inline std::mutex &LogMutex()
{
    static std::mutex m;
    return m;
}

inline std::vector<std::string> &LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void RecordLog(int32_t level, const char *file, int32_t, const char *format, ...)
{
    char text[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(LogMutex());
    LogLines().push_back(std::to_string(level) + " " + file + ": " + text);
}

inline void InstallLog()
{
    AudioSetLog(RecordLog);
}

inline void ClearLog()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    LogLines().clear();
}

inline size_t CountLine(const std::string &line)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    size_t n = 0;
    for (const auto &l : LogLines()) {
        n += (l == line) ? 1 : 0;
    }
    return n;
}

}  // namespace hal_test

#endif

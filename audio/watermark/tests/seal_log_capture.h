// Records what the library reports through its log sink, for the duration of a test.
#ifndef SOUNDSEAL_SEAL_LOG_CAPTURE_H
#define SOUNDSEAL_SEAL_LOG_CAPTURE_H

#include <string>
#include <vector>

#include "soundseal.h"

namespace soundseal_test {

struct LogLine {
    int level;
    std::string unit;
    int line;
    std::string message;
};

inline std::vector<LogLine> &CapturedLines()
{
    static std::vector<LogLine> lines;
    return lines;
}

inline void CaptureLine(int level, const char *unit, int line, const char *message)
{
    CapturedLines().push_back(LogLine{level, unit, line, message});
}

class LogCapture {
public:
    LogCapture()
    {
        CapturedLines().clear();
        SetBasicRelyCallbacks(&CaptureLine);
    }
    ~LogCapture() { SetBasicRelyCallbacks(nullptr); }
    const std::vector<LogLine> &Lines() const { return CapturedLines(); }
    void Clear() { CapturedLines().clear(); }
};

}  // namespace soundseal_test

#endif

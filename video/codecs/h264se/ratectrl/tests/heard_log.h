// The plug-in's log lines as a test hears them: a tap installed for the life of a Heard.
#ifndef H264SE_HEARD_LOG_H
#define H264SE_HEARD_LOG_H

#include <mutex>
#include <string>
#include <vector>

#include "codec_log.h"

namespace heardlog {

inline std::mutex &LinesMutex()
{
    static std::mutex m;
    return m;
}

inline std::vector<std::string> &Lines()
{
    static std::vector<std::string> l;
    return l;
}

inline void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(LinesMutex());
    Lines().emplace_back(text);
}

struct Heard {
    Heard()
    {
        std::lock_guard<std::mutex> lock(LinesMutex());
        Lines().clear();
        CodecSeamSetLogTap(Tap);
    }
    ~Heard() { CodecSeamSetLogTap(nullptr); }
    size_t Count(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(LinesMutex());
        size_t n = 0;
        for (const auto &l : Lines()) {
            n += l.find(text) != std::string::npos;
        }
        return n;
    }
};

} // namespace heardlog

#endif

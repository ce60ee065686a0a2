// What the capture graph tests share: a log tap that keeps the library's log lines.
#ifndef VLINK_TEST_SUPPORT_H
#define VLINK_TEST_SUPPORT_H

#include <mutex>
#include <string>
#include <vector>

#include "vlink_log.h"

class VlinkLogCapture {
public:
    VlinkLogCapture()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
        VlinkSeamSetLogTap(&VlinkLogCapture::Tap);
    }
    ~VlinkLogCapture() { VlinkSeamSetLogTap(nullptr); }

    bool Has(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        for (const std::string &line : Lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    size_t Count(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        size_t n = 0;
        for (const std::string &line : Lines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    static void Tap(uint32_t, const char *text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(text);
    }
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

#endif

// What the engine's start-up tests share: a logger that keeps every line the engine hands it,
// and the test tasks that stand in for the engine's tasks on the real bus.
#ifndef AUDIO_ENGINE_TESTS_ENGINE_TEST_ENV_H
#define AUDIO_ENGINE_TESTS_ENGINE_TEST_ENV_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "iae_api.h"

namespace audtest {

struct LogLine {
    std::string category;
    uint32_t level;
    std::string text;
};

// Registered with IAESetLogger: every line in the order it came.
class CapturingLogger {
public:
    void Install() { (void)IAESetLogger(&CapturingLogger::Callback, this); }
    std::vector<LogLine> Lines()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.clear();
    }
    // Lines whose text contains part.
    std::vector<LogLine> Matching(const std::string &part)
    {
        std::vector<LogLine> out;
        for (const LogLine &l : Lines()) {
            if (l.text.find(part) != std::string::npos) {
                out.push_back(l);
            }
        }
        return out;
    }

private:
    static int32_t Callback(const char *category, uint32_t level, const char *text, void *context)
    {
        auto *self = static_cast<CapturingLogger *>(context);
        std::lock_guard<std::mutex> lock(self->mu_);
        self->lines_.push_back({category != nullptr ? category : "", level, text != nullptr ? text : ""});
        return 7;
    }
    std::mutex mu_;
    std::vector<LogLine> lines_;
};

}  // namespace audtest

#endif

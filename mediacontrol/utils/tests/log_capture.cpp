#include "log_capture.h"

#include <mutex>

#include "media_utils_log.h"

namespace capture {
namespace {

// Leaked: background threads may still log while the process exits.
struct Store {
    std::mutex lock;
    std::vector<Line> lines;
};
Store &Get()
{
    static Store *store = new Store();
    return *store;
}

void Sink(uint8_t level, const char *source, const char *text)
{
    Store &s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.lines.push_back({level, source, text});
}

} // namespace

void Clear()
{
    MediaUtilsLogSetSinkForTest(Sink);
    Store &s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.lines.clear();
}

std::vector<Line> Lines()
{
    Store &s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.lines;
}

size_t Count(const std::string &source, const std::string &text)
{
    size_t n = 0;
    for (const Line &line : Lines()) {
        n += line.source == source && line.text == text ? 1 : 0;
    }
    return n;
}

} // namespace capture

// The lines a library hands to a test's log sink, kept for the test to look through. Sinks are
// called from the library's threads, so every access takes the lock.
#ifndef VYRA_TEST_LINE_LOG_H
#define VYRA_TEST_LINE_LOG_H

#include <cstddef>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace vyra::test {

class LineLog {
public:
    // Lines past maxLines are dropped, so that a flood cannot exhaust memory.
    explicit LineLog(size_t maxLines = std::numeric_limits<size_t>::max()) : maxLines_(maxLines) {}

    void Add(const char *text)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (lines_.size() < maxLines_) {
            lines_.emplace_back(text != nullptr ? text : "");
        }
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    // How many lines contain part.
    size_t Count(const std::string &part) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const std::string &line : lines_) {
            n += line.find(part) != std::string::npos ? 1u : 0u;
        }
        return n;
    }
    bool Contains(const std::string &part) const { return Count(part) != 0; }
    // Whether a line is exactly text.
    bool HasLine(const std::string &text) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::string &line : lines_) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    size_t maxLines_;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_LINE_LOG_H

// The library's log records as the tests see them (source name and formatted text).
#ifndef MEDIA_UTILS_TEST_LOG_CAPTURE_H
#define MEDIA_UTILS_TEST_LOG_CAPTURE_H

#include <cstddef>
#include <string>
#include <vector>

namespace capture {

struct Line {
    int level;
    std::string source;
    std::string text;
};

// Installs the sink (once) and forgets earlier lines.
void Clear();
std::vector<Line> Lines();
// Lines of source whose text is exactly text.
size_t Count(const std::string &source, const std::string &text);

} // namespace capture

#endif

// The media logger's lines as the tests see them: "<function>|<file>|<text>" per line, with the
// level beside it. The sink is installed once and its store is never destroyed, so lines that
// threads write at process end still have a home.
#ifndef MEDIA_LOG_CAPTURE_H
#define MEDIA_LOG_CAPTURE_H

#include <string>
#include <vector>

#include "media_logger.h"
#include "vyra_test_line_log.h"

namespace media_test {

inline vyra::test::LineLog &Log()
{
    static vyra::test::LineLog *log = new vyra::test::LineLog(100000);
    return *log;
}

inline void CaptureSink(MediaLogger::Level level, const char *function, const char *file, int, const char *text)
{
    Log().Add((std::to_string(static_cast<int>(level)) + "|" + function + "|" + file + "|" + text).c_str());
}

// Installs the capturing log sink and forgets earlier lines.
inline void CaptureLog()
{
    MediaLogger::LogInit(&CaptureSink);
    Log().Clear();
}

// "<level>|<function>|<file>|<text>", as the captured lines read.
inline std::string Line(MediaLogger::Level level, const std::string &function, const std::string &file,
                        const std::string &text)
{
    return std::to_string(static_cast<int>(level)) + "|" + function + "|" + file + "|" + text;
}

} // namespace media_test

#endif

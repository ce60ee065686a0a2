// The logging front end of the media-control framework. Lines are formatted here and handed
// to sink functions that the hosting service installs at start-up, so the framework never
// decides where a line goes. Beside that a ring of the last 1000 command log lines is kept
// and can be printed on request.
#ifndef MEDIA_LOGGER_H
#define MEDIA_LOGGER_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "libvyra_mediacontrol_Media_export.h"

class VYRA_MEDIACONTROL_MEDIA_API MediaLogger {
public:
    enum Level : int32_t { CRITI = 0, ERROR = 1, WARN = 2, INFO = 3, DEBUG = 4 };
    typedef void (*Sink)(Level level, const char *function, const char *file, int line, const char *text);

    static constexpr int kCommandLogSize = 1000;

    // Installs the log sink and creates the command log ring when it is absent.
    static void LogInit(Sink sink);
    // Releases the command log ring; the sinks stay installed.
    static void LogUinit();
    static void SysLogInit(Sink sink);
    static void TraceInit(Sink sink);
    static void TraceSwitch(bool on);

    // Texts longer than 1023 characters are dropped whole, never cut.
    static void LogPrint(Level level, const char *function, const char *file, int line, const char *format, ...)
        __attribute__((format(printf, 5, 6)));
    static void SysLogPrint(Level level, const char *function, const char *file, int line, const char *format, ...)
        __attribute__((format(printf, 5, 6)));
    static void TracePrint(Level level, const char *function, const char *file, int line, const char *format, ...)
        __attribute__((format(printf, 5, 6)));

    static void SaveCommandLog(Level level, const char *function, const char *file, int line, const char *text);
    // count > 0: count slots ending at the anchor, oldest first; count <= 0: up to -count lines
    // from the anchor backwards, stopping at the first empty slot. start names a line by its
    // sequence number (0: the newest).
    static std::string PrintAllCommandLog(int start, int count);

private:
    // Set once at start-up and read by every thread that logs.
    static std::atomic<Sink> logSink;
    static std::atomic<Sink> sysLogSink;
    static std::atomic<Sink> traceSink;
    static std::atomic<bool> traceOn;
    static std::string *commandLog;
    static int commandLogIndex;
    static std::mutex commandLogMutex;
};

#endif

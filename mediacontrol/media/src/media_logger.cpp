#include "media_logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "media_timer.h"

std::atomic<MediaLogger::Sink> MediaLogger::logSink{nullptr};
std::atomic<MediaLogger::Sink> MediaLogger::sysLogSink{nullptr};
std::atomic<MediaLogger::Sink> MediaLogger::traceSink{nullptr};
std::atomic<bool> MediaLogger::traceOn{false};
std::string *MediaLogger::commandLog = nullptr;
int MediaLogger::commandLogIndex = 0;
std::mutex MediaLogger::commandLogMutex;

namespace {

constexpr size_t kLineBuffer = 1024;
constexpr size_t kCommandLineBuffer = 256;
const char *const kLevelNames[] = {"CRITI", "ERROR", "WARN", "INFO", "DEBUG"};

// False when formatting failed or the text does not fit into the buffer whole.
bool FormatLine(char (&buf)[kLineBuffer], const char *format, va_list args)
{
    int n = vsnprintf(buf, sizeof buf, format, args);
    return n >= 0 && static_cast<size_t>(n) < sizeof buf;
}

const char *BaseName(const char *file)
{
    if (file == nullptr) {
        return "";
    }
    const char *slash = strrchr(file, '/');
    return slash == nullptr ? file : slash + 1;
}

} // namespace

void MediaLogger::LogInit(Sink sink)
{
    logSink.store(sink);
    std::lock_guard<std::mutex> guard(commandLogMutex);
    if (commandLog == nullptr) {
        commandLog = new (std::nothrow) std::string[kCommandLogSize];
        // A new ring is written from its first slot.
        commandLogIndex = 0;
    }
}

void MediaLogger::LogUinit()
{
    std::lock_guard<std::mutex> guard(commandLogMutex);
    delete[] commandLog;
    commandLog = nullptr;
}

void MediaLogger::SysLogInit(Sink sink)
{
    sysLogSink.store(sink);
}

void MediaLogger::TraceInit(Sink sink)
{
    traceSink.store(sink);
}

void MediaLogger::TraceSwitch(bool on)
{
    traceOn.store(on);
}

void MediaLogger::LogPrint(Level level, const char *function, const char *file, int line, const char *format, ...)
{
    Sink sink = logSink.load();
    if (sink == nullptr) {
        return;
    }
    char buf[kLineBuffer];
    va_list args;
    va_start(args, format);
    bool ok = FormatLine(buf, format, args);
    va_end(args);
    if (!ok) {
        return;
    }
    const char *base = BaseName(file);
    sink(level, function, base, line, buf);
    // The trace sees every log line, whatever the trace switch says.
    Sink trace = traceSink.load();
    if (trace != nullptr) {
        trace(level, function, base, line, buf);
    }
}

void MediaLogger::SysLogPrint(Level level, const char *function, const char *file, int line, const char *format, ...)
{
    Sink sink = sysLogSink.load();
    if (sink == nullptr) {
        return;
    }
    char buf[kLineBuffer];
    va_list args;
    va_start(args, format);
    bool ok = FormatLine(buf, format, args);
    va_end(args);
    if (ok) {
        sink(level, function, BaseName(file), line, buf);
    }
}

void MediaLogger::TracePrint(Level level, const char *function, const char *file, int line, const char *format, ...)
{
    Sink sink = traceSink.load();
    if (sink == nullptr || !traceOn.load()) {
        return;
    }
    char buf[kLineBuffer];
    va_list args;
    va_start(args, format);
    bool ok = FormatLine(buf, format, args);
    va_end(args);
    if (ok) {
        sink(level, function, BaseName(file), line, buf);
    }
}

void MediaLogger::SaveCommandLog(Level level, const char *function, const char *file, int line, const char *text)
{
    if (level < CRITI || level > DEBUG) {
        return;
    }
    std::string now = MediaSystemTime::GetLocalString();
    std::lock_guard<std::mutex> guard(commandLogMutex);
    if (commandLog == nullptr) {
        return;
    }
    if (commandLogIndex >= kCommandLogSize) {
        commandLogIndex = 0;
    }
    char buf[kCommandLineBuffer];
    int n = snprintf(buf, sizeof buf, "[%04d][%12s] %-6s [%s:%d]<%s>%s", commandLogIndex + 1, now.c_str(),
                     kLevelNames[level], file != nullptr ? file : "", line, function != nullptr ? function : "",
                     text != nullptr ? text : "");
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) {
        commandLog[commandLogIndex] = "snprintf_s error";
    } else {
        commandLog[commandLogIndex].assign(buf, static_cast<size_t>(n));
    }
    ++commandLogIndex;
}

std::string MediaLogger::PrintAllCommandLog(int start, int count)
{
    std::lock_guard<std::mutex> guard(commandLogMutex);
    // The magnitude is compared as unsigned so that INT_MIN is refused too.
    unsigned magnitude = count < 0 ? 0u - static_cast<unsigned>(count) : static_cast<unsigned>(count);
    if (commandLog == nullptr || magnitude > static_cast<unsigned>(kCommandLogSize)) {
        return "no logger";
    }
    if (static_cast<unsigned>(start) > static_cast<unsigned>(kCommandLogSize)) {
        return "illegal index";
    }
    int s = start == 0 ? commandLogIndex : start;
    int anchor = s == 0 ? kCommandLogSize - 1 : s - 1;
    if (commandLog[anchor].empty()) {
        return "wrong index";
    }
    std::string out;
    if (count > 0) {
        int slot = ((anchor - count + 1) % kCommandLogSize + kCommandLogSize) % kCommandLogSize;
        for (int i = 0; i < count; ++i) {
            if (!commandLog[slot].empty()) {
                out += commandLog[slot];
                out += '\n';
            }
            slot = (slot + 1) % kCommandLogSize;
        }
        return out;
    }
    int slot = anchor;
    for (unsigned i = 0; i < magnitude; ++i) {
        if (commandLog[slot].empty()) {
            break;
        }
        out += commandLog[slot];
        out += '\n';
        slot = slot == 0 ? kCommandLogSize - 1 : slot - 1;
    }
    return out;
}

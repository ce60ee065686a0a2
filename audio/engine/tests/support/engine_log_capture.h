// The engine's log lines as the message, queue and recorder tests see them: every line
// each of them was handed, kept in order for the test to read.
#ifndef ENGINE_LOG_CAPTURE_H
#define ENGINE_LOG_CAPTURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audtest {

struct LogLine {
    std::string module; // "Audm", "Auds", "Trace", or the category of another line
    uint32_t level;     // the level index given (3 for the trace, the logger level for others)
    std::string text;
};

std::vector<LogLine> LogLines();
void ClearLog();
// True when a captured line of module contains text.
bool LogHas(const std::string &module, const std::string &text);
// Runs on the logging thread after each line is kept (null: nothing). Returns once no logging
// thread runs the hook it replaces (never call it from inside a hook).
void SetLogHook(std::function<void(const LogLine &)> hook);
// Waits (up to 20 s) until a line of module containing text was kept; uses the hook.
bool WaitLogHas(const std::string &module, const std::string &text);

}  // namespace audtest

#endif

// The engine's log lines as the message, queue and recorder tests read them (see
// engine_log_capture.h): a logger registered with the engine's own IAESetLogger when the test
// program starts, so every line has gone through the engine's formatters and level tables.
#include "engine_log_capture.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "iae_api.h"

namespace audtest {
namespace {

using Hook = std::function<void(const LogLine &)>;

struct Store {
    std::mutex mu;
    std::condition_variable callEnded;
    std::vector<LogLine> lines;
    // Each call on a logging thread holds a share of the hook it runs, so that replacing the
    // hook can wait until the old one's calls have ended.
    std::shared_ptr<const Hook> hook;
};
Store &S()
{
    static Store *s = new Store;
    return *s;
}

// A trace line of the manager or service log reads "[file:line][Audm]message" and carries the
// level index + 1; the engine's debug trace is the message alone at level 3.
LogLine Parse(const char *category, uint32_t level, const char *text)
{
    const std::string t = text != nullptr ? text : "";
    if (category == nullptr || std::strcmp(category, "IAE_DEBUG_TRACE") != 0) {
        return {category != nullptr ? category : "", level, t};
    }
    if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        for (const char *module : {"Audm", "Auds"}) {
            const std::string tag = std::string("[") + module + "]";
            if (close != std::string::npos && t.compare(close + 1u, tag.size(), tag) == 0) {
                return {module, level - 1u, t.substr(close + 1u + tag.size())};
            }
        }
    }
    return {"Trace", level, t};
}

int32_t Keep(const char *category, uint32_t level, const char *text, void *)
{
    LogLine line = Parse(category, level, text);
    std::shared_ptr<const Hook> hook;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        if (S().lines.size() < 100000u) {
            S().lines.push_back(line);
        }
        hook = S().hook;
    }
    if (hook) {
        (*hook)(line);
        std::lock_guard<std::mutex> lock(S().mu);
        hook.reset();
        S().callEnded.notify_all();
    }
    return 0;
}

const bool g_installed = (IAESetLogger(&Keep, nullptr), true);

}  // namespace

std::vector<LogLine> LogLines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().lines;
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().lines.clear();
}

void SetLogHook(std::function<void(const LogLine &)> hook)
{
    std::shared_ptr<const Hook> next = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    std::unique_lock<std::mutex> lock(S().mu);
    std::shared_ptr<const Hook> old = std::move(S().hook);
    S().hook = std::move(next);
    // A hook's captures are often its setter's stack: the setter goes on only once no logging
    // thread runs the old hook any more.
    S().callEnded.wait(lock, [&old] { return !old || old.use_count() == 1; });
}

bool LogHas(const std::string &module, const std::string &text)
{
    for (const LogLine &l : LogLines()) {
        if (l.module == module && l.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace audtest

namespace audtest {

bool WaitLogHas(const std::string &module, const std::string &text)
{
    std::mutex mu;
    std::condition_variable cv;
    bool seen = false;
    SetLogHook([&](const LogLine &l) {
        if (l.module == module && l.text.find(text) != std::string::npos) {
            std::lock_guard<std::mutex> lock(mu);
            seen = true;
            cv.notify_all();
        }
    });
    bool ok = LogHas(module, text);
    if (!ok) {
        std::unique_lock<std::mutex> lock(mu);
        ok = cv.wait_for(lock, std::chrono::seconds(20), [&] { return seen; }) || LogHas(module, text);
    }
    SetLogHook(nullptr);
    return ok;
}

}  // namespace audtest

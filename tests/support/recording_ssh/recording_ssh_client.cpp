// A debug-shell client for test programs: the same calls as the product's client, which accepts
// everything and does nothing, but this one keeps what it was given (every sent text with its two
// handles, every registration, every trace switch and every trace line) for the test to read
// through the VyraTestSsh* calls. Bound by name as the product's client is.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_om_ssh_client.h"

#define RECORDER_API extern "C" __attribute__((visibility("default")))

namespace {

struct Sent {
    uint32_t h1, h2;
    std::string text;
};
struct Registered {
    VyraOmSshModule module;
    uint32_t count, level;
    bool hadTable;
};
struct Switch {
    uint32_t handle, on;
};

std::mutex g_lock;
std::vector<Sent> &g_sent = *new std::vector<Sent>();
std::vector<Registered> &g_registered = *new std::vector<Registered>();
std::vector<Switch> &g_switches = *new std::vector<Switch>();
std::vector<std::string> &g_traces = *new std::vector<std::string>();
// A flood of traces or sends never grows without bound.
constexpr size_t kMaxKept = 200000u;

}  // namespace

RECORDER_API int VyraOmSshInit(const char *name, uint32_t)
{
    return name == nullptr || std::strlen(name) > 16u ? 1 : 0;
}
RECORDER_API int VyraOmSshDeinit(void) { return 0; }
RECORDER_API int VyraOmSshGetVersion(void) { return 0; }
RECORDER_API int VyraOmSshRecv(void) { return 0; }
RECORDER_API int VyraOmSshRecvPwd(void) { return 1; }
RECORDER_API int ClientMsgHandler(struct TagMsgBlock *msg) { return msg == nullptr ? 1 : 0; }
RECORDER_API void ClientSendCmdRegMsg(void) {}

RECORDER_API void VyraOmSshRegisterCmd(const VyraOmSshCmdEntry *cmds, const VyraOmSshModule *module, uint32_t count,
                                       uint32_t level)
{
    Registered r;
    std::memset(&r.module, 0, sizeof r.module);
    if (module != nullptr) {
        std::memcpy(&r.module, module, sizeof r.module);
    }
    r.count = count;
    r.level = level;
    r.hadTable = cmds != nullptr;
    std::lock_guard<std::mutex> g(g_lock);
    g_registered.push_back(r);
}

RECORDER_API void VyraOmSshSend(uint32_t handle1, uint32_t handle2, const char *text, int32_t len)
{
    if (text == nullptr || len < 0) {
        return;
    }
    std::lock_guard<std::mutex> g(g_lock);
    if (g_sent.size() < kMaxKept) {
        g_sent.push_back(Sent{handle1, handle2, std::string(text, static_cast<size_t>(len))});
    }
}

RECORDER_API void VyraOmSshTracePrintf(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char line[4096];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)std::vsnprintf(line, sizeof line, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    std::lock_guard<std::mutex> g(g_lock);
    if (g_traces.size() < kMaxKept) {
        g_traces.emplace_back(line);
    }
}

RECORDER_API void VyraOmSshTraceSwitch(uint32_t handle, uint32_t on)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_switches.push_back(Switch{handle, on});
}

// ---- What the test reads ------------------------------------------------------------------------

RECORDER_API void VyraTestSshReset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_sent.clear();
    g_registered.clear();
    g_switches.clear();
    g_traces.clear();
}

RECORDER_API uint32_t VyraTestSshSendNum(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return static_cast<uint32_t>(g_sent.size());
}

// The text of send i (up to cap bytes copied) and its handles; its length, or -1 when there is none.
RECORDER_API int32_t VyraTestSshSendGet(uint32_t i, uint32_t *h1, uint32_t *h2, char *buf, int32_t cap)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (i >= g_sent.size()) {
        return -1;
    }
    const Sent &s = g_sent[i];
    if (h1 != nullptr) {
        *h1 = s.h1;
    }
    if (h2 != nullptr) {
        *h2 = s.h2;
    }
    if (buf != nullptr && cap > 0) {
        std::memcpy(buf, s.text.data(), std::min(s.text.size(), static_cast<size_t>(cap)));
    }
    return static_cast<int32_t>(s.text.size());
}

RECORDER_API uint32_t VyraTestSshRegisterNum(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return static_cast<uint32_t>(g_registered.size());
}

// Registration i: the module record as it was handed over, the count, the level and whether a
// table pointer came with it; 0, or 1 when there is none.
RECORDER_API int VyraTestSshRegisterGet(uint32_t i, VyraOmSshModule *module, uint32_t *count, uint32_t *level,
                                        int *hadTable)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (i >= g_registered.size()) {
        return 1;
    }
    const Registered &r = g_registered[i];
    if (module != nullptr) {
        *module = r.module;
    }
    if (count != nullptr) {
        *count = r.count;
    }
    if (level != nullptr) {
        *level = r.level;
    }
    if (hadTable != nullptr) {
        *hadTable = r.hadTable ? 1 : 0;
    }
    return 0;
}

RECORDER_API uint32_t VyraTestSshSwitchNum(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return static_cast<uint32_t>(g_switches.size());
}

RECORDER_API int VyraTestSshSwitchGet(uint32_t i, uint32_t *handle, uint32_t *on)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (i >= g_switches.size()) {
        return 1;
    }
    *handle = g_switches[i].handle;
    *on = g_switches[i].on;
    return 0;
}

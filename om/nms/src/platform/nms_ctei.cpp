// The CTEI report's switch, server address and code. With the report's capability and init
// flags at 0 on this platform no report is sent; the switch handling and the clearing of the
// code remain. The state is written by the configuration client's thread and read by others,
// so it is kept under one lock.
#include <cstring>

#include <mutex>

#include "nms_internal.h"

namespace {

std::mutex g_cteiMu;
NmsCteiState g_ctei{};
const uint32_t g_cteiCapability = 0u;
const uint32_t g_cteiInitFlag = 0u;

}  // namespace

NmsCteiState NmsCteiSnapshot()
{
    std::lock_guard<std::mutex> hold(g_cteiMu);
    return g_ctei;
}

void NmsCteiSetEnable(bool on)
{
    std::lock_guard<std::mutex> hold(g_cteiMu);
    g_ctei.enable = on ? 1u : 0u;
    if (!on) {
        std::memset(g_ctei.code, 0, sizeof(g_ctei.code));
    }
}

bool NmsCteiSetServerAddr(const char *addr)
{
    const size_t n = addr != nullptr ? std::strlen(addr) : 0u;
    if (addr == nullptr || n >= sizeof(g_ctei.serverAddr)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(g_cteiMu);
    std::memcpy(g_ctei.serverAddr, addr, n + 1u);
    return true;
}

extern "C" void NmsCteiReportProc(void)
{
    const NmsCteiState state = NmsCteiSnapshot();
    if (state.enable == 0u || g_cteiInitFlag == 0u || g_cteiCapability == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "NmsCteiReportProc check flags fail. Cap:%u, init flag:%u, switch:%u", g_cteiCapability,
                g_cteiInitFlag, state.enable);
        if (state.enable == 1u) {
            VyraOmLogLibLine(NMS_LOG_ERROR, 1u, __FILE__, static_cast<uint32_t>(__LINE__), NmsLogTap(),
                             "[CTEI Report] Report Fail.");
        }
    }
}

extern "C" uint32_t NmsSetConfigItemValue(const char *key, const char *value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    if (key == nullptr || VyraOmConfigcopyStr2Key(&item, key) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "NmsSetConfigItemValue VyraOmConfigcopyStr2Key error.");
        return 1u;
    }
    if (value == nullptr || VyraOmConfigcopyStr2Val(&item.value, value) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "NmsSetConfigItemValue VyraOmConfigcopyStr2Val error.");
        return 1u;
    }
    if (VyraOmConfigStringSet(item) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "NmsSetConfigItemValue VyraOmConfigStringSet error.");
        return 1u;
    }
    return 0u;
}

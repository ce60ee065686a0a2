/*
 * Projection codes: turning a code into device addresses, locally or through the lookup server.
 * Until the lookup is built a code finds no device.
 */
#include <mutex>
#include <new>

#include "projection_client_internal.h"
#include "session_links.h"

namespace {

struct EuaClient {
    uint32_t connectWaitMs = CFG_DEFAULT_WAIT_MS;
};

std::mutex g_euaLock;
EuaClient *g_eua = nullptr;

}  // namespace

uint32_t ProjectionClientEuaInit(void)
{
    std::lock_guard<std::mutex> guard(g_euaLock);
    if (g_eua == nullptr) {
        g_eua = new (std::nothrow) EuaClient();
    }
    return g_eua != nullptr ? 0u : 1u;
}

void ProjectionClientEuaUninit(void)
{
    std::lock_guard<std::mutex> guard(g_euaLock);
    delete g_eua;
    g_eua = nullptr;
}

uint32_t ProjectionClientCodeResolveIP(const char *code, const char *host, uint32_t port)
{
    (void)code;
    (void)host;
    (void)port;
    PC_LOGE("no look-up of projection codes in this build");
    return 1u;
}

uint32_t ProjectionClientDiscoverProc(uint32_t id, const uint8_t *, uint32_t)
{
    PC_LOGE("request %u needs a session with the device", id);
    return 1u;
}

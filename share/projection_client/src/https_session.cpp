/*
 * The HTTPS session record of the room device and the look-up client of projection codes.
 * The HTTP exchanges that fill them join later; until then the records exist without a device.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "projection_client_internal.h"

namespace {

struct HttpsClientGlbMngr {
    char deviceAddr[CORVALINK_ADDR_TEXT_LEN] = {0};
};

struct EuaClient {
    uint32_t connectWaitMs = CFG_DEFAULT_WAIT_MS;
};

std::mutex g_httpsLock;
HttpsClientGlbMngr *g_https = nullptr;
EuaClient *g_eua = nullptr;

}  // namespace

uint32_t ProjectionClientHttpsInit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    if (g_https == nullptr) {
        g_https = new (std::nothrow) HttpsClientGlbMngr();
    }
    return g_https != nullptr ? 0u : 1u;
}

void ProjectionClientHttpsUninit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    delete g_https;
    g_https = nullptr;
}

uint32_t ProjectionClientHttpsGetDeviceAddr(char *buf, uint32_t size)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    if (g_https == nullptr) {
        return 1u;
    }
    return strcpy_s(buf, size, g_https->deviceAddr) == 0 ? 0u : 1u;
}

uint32_t ProjectionClientEuaInit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    if (g_eua == nullptr) {
        g_eua = new (std::nothrow) EuaClient();
    }
    return g_eua != nullptr ? 0u : 1u;
}

void ProjectionClientEuaUninit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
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

uint32_t ProjectionClientDownloadCaBundle(void)
{
    PC_LOGE("no CA bundle download in this build");
    return 1u;
}

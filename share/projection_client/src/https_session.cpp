/*
 * The HTTPS session with the room device: its manager record, the three requests that open and
 * authenticate a session, and the connect sequence that runs them. Until those are built no
 * session comes up: connect requests fail.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

std::mutex g_httpsLock;
std::atomic<HttpsClientGlbMngr *> g_https{nullptr};

}  // namespace

HttpsClientGlbMngr *ProjectionClientGetHttpsClientGlbMngr(void)
{
    return g_https.load();
}

uint32_t ProjectionClientHttpsInit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    if (g_https.load() == nullptr) {
        g_https.store(new (std::nothrow) HttpsClientGlbMngr());
    }
    return g_https.load() != nullptr ? 0u : 1u;
}

void ProjectionClientHttpsUninit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    delete g_https.exchange(nullptr);
}

uint32_t ProjectionClientHttpsGetDeviceAddr(char *buf, uint32_t size)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr || buf == nullptr) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(m->textLock);
    return strcpy_s(buf, size, m->connectAddr.addrText) == 0 ? 0u : 1u;
}

uint32_t ProjectionClientGetHttpsStatus(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    return m != nullptr ? m->HttpsStatus.load() : 0u;
}

void ProjectionClientSetHttpsStatus(uint32_t status)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m != nullptr) {
        m->HttpsStatus.store(status);
    }
}

uint32_t ProjectionClientCloseHttpConnect(void) { return 0u; }
uint32_t ProjectionClientReconnectByCode(void) { return 1u; }
void ProjectionClientStoreReconnectCode(const char *, uint32_t) {}
void ProjectionClientResetSessionTrust(void) {}

uint32_t ProjectionClientConnectProc(uint32_t id, const uint8_t *, uint32_t)
{
    PC_LOGE("request %u needs a session with the device", id);
    return 1u;
}

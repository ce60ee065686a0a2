/*
 * The HTTPS session with the room device: its manager record, the three requests that open and
 * authenticate a session, and the connect sequence that runs them. Until those are built no
 * session comes up: connect requests fail.
 */
#include <cstring>
#include <mutex>
#include <new>

#include <openssl/crypto.h>

#include "boundsafe.h"
#include "https_client_object.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

std::mutex g_httpsLock;
std::atomic<HttpsClientGlbMngr *> g_https{nullptr};

/* The certificate last shown to the user as refused: with verify mode 0 the user chose to go on
 * with exactly that device, so only it is accepted then. */
std::mutex g_pinLock;
bool g_pinSet = false;
uint8_t g_pinSha256[CERT_SHA256_LEN] = {0};

void RememberShownCert(const uint8_t *sha256)
{
    std::lock_guard<std::mutex> guard(g_pinLock);
    if (sha256 == nullptr) {
        g_pinSet = false;
        OPENSSL_cleanse(g_pinSha256, sizeof(g_pinSha256));
        return;
    }
    std::memcpy(g_pinSha256, sha256, CERT_SHA256_LEN);
    g_pinSet = true;
}

bool IsShownCert(const uint8_t *sha256)
{
    std::lock_guard<std::mutex> guard(g_pinLock);
    return sha256 != nullptr && g_pinSet && CRYPTO_memcmp(g_pinSha256, sha256, CERT_SHA256_LEN) == 0;
}

}  // namespace

bool ProjectionClientGetShownCert(uint8_t out[CERT_SHA256_LEN])
{
    std::lock_guard<std::mutex> guard(g_pinLock);
    if (!g_pinSet) {
        return false;
    }
    std::memcpy(out, g_pinSha256, CERT_SHA256_LEN);
    return true;
}

uint32_t ProjectionClientCertResultHook(const CertfileIssuerInfo *info, const uint8_t *leafSha256,
                                        ProjectionHttpsClient *client)
{
    if (info == nullptr) {
        PC_LOGE("certFileIssuerInfo is  null");
        return 0u;
    }
    PC_LOGI("verify_success %d(0:fail,1:success)", info->verifyResult);
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg != nullptr) {
        cfg->VerifyResult = static_cast<uint32_t>(info->verifyResult);
        PC_LOGI("set pstGlbMngr->verifyResult: %d", info->verifyResult);
    }
    if (info->verifyResult == 1) {
        return 1u;
    }
    const uint32_t verifyMode = cfg != nullptr ? cfg->verifyMode : 1u;
    if (verifyMode != 1u) {
        PC_LOGW(" verifyMode %d ", static_cast<int>(verifyMode));
        HttpsClientGlbMngr *m = g_https.load();
        const bool deviceSession = client == nullptr || m == nullptr || client == m->pHttpsClient;
        if (!deviceSession) {
            return 1u;
        }
        if (IsShownCert(leafSha256)) {
            PC_LOGW("device certificate not verified: accepted as the one the user was shown");
            if (cfg != nullptr) {
                cfg->VerifyResult = 1u;
            }
            return 1u;
        }
        PC_LOGE("device certificate not verified and not the one the user was shown: refused");
    }
    RememberShownCert(leafSha256);
    (void)ProjectionClientNotifyCertCheckFailed(info);
    return 0u;
}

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

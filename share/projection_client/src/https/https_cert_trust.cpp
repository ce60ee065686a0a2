/*
 * The trust policy for the device's certificate on the HTTPS session. A verified certificate
 * is accepted. An unverified one is refused and shown to the user (event of the failed check);
 * with verify mode 0 the user may choose to go on, and then exactly the certificate that was
 * shown is accepted for the device's session, while other HTTPS sessions (look-up, CA bundle)
 * keep their own verification.
 */
#include "https_session.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>

#include "projection_client_internal.h"
#include "session_links.h"

namespace {

/* The certificate last shown to the user as refused: with verify mode 0 the user chose to go on
 * with exactly that device, so only it is accepted then. */
std::mutex g_acceptedCertLock;
bool g_acceptedCertSet = false;
uint8_t g_acceptedCertSha256[CERT_SHA256_LEN] = {0};

void RememberShownCert(const uint8_t *sha256)
{
    std::lock_guard<std::mutex> guard(g_acceptedCertLock);
    if (sha256 == nullptr) {
        g_acceptedCertSet = false;
        OPENSSL_cleanse(g_acceptedCertSha256, sizeof(g_acceptedCertSha256));
        return;
    }
    std::memcpy(g_acceptedCertSha256, sha256, CERT_SHA256_LEN);
    g_acceptedCertSet = true;
}

bool IsShownCert(const uint8_t *sha256)
{
    std::lock_guard<std::mutex> guard(g_acceptedCertLock);
    return sha256 != nullptr && g_acceptedCertSet && CRYPTO_memcmp(g_acceptedCertSha256, sha256, CERT_SHA256_LEN) == 0;
}

}  // namespace

bool ProjectionClientGetShownCert(uint8_t out[CERT_SHA256_LEN])
{
    std::lock_guard<std::mutex> guard(g_acceptedCertLock);
    if (!g_acceptedCertSet) {
        return false;
    }
    std::memcpy(out, g_acceptedCertSha256, CERT_SHA256_LEN);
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
        HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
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

void ProjectionHttpsSeamForgetShownCert(void)
{
    RememberShownCert(nullptr);
}

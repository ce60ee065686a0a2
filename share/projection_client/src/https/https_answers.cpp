/*
 * The handlers of the device's answers to the three requests of the HTTPS session: the session
 * answer (session id, site name and the device's features), the certificate answer (the
 * password's acceptance, which starts the authentication poll) and the authentication result
 * (which brings the session keys). Each handler writes its results first and publishes the
 * awaited type last.
 */
#include "https_session.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

constexpr char kSuccessHead[] = "{\"success\":";
constexpr size_t kSuccessHeadLen = sizeof(kSuccessHead) - 1u;

void ReadSiteName(HttpsClientGlbMngr *m, const char *answer)
{
    char site[HTTPS_SITE_NAME_LEN] = {0};
    if (std::strstr(answer, "\"version\":") == nullptr) {
        PC_LOGI("air server is old version");
        (void)ProjectionHttpsReadEscapedText(answer, "sitename", site, sizeof(site));
    } else {
        PC_LOGI("air server is new version");
        char b64[HTTPS_SITE_B64_MAX + 1u] = {0};
        uint8_t *decoded = nullptr;
        uint32_t decodedLen = 0;
        if (ProjectionHttpsReadText(answer, "sitenameBase64", b64, sizeof(b64)) == 0u) {
            if (ProjectionHttpsBase64Decode(b64, static_cast<uint32_t>(std::strlen(b64)), &decoded, &decodedLen)) {
                const uint32_t n = decodedLen < HTTPS_SITE_NAME_LEN - 1u ? decodedLen : HTTPS_SITE_NAME_LEN - 1u;
                std::memcpy(site, decoded, n);
                site[n] = '\0';
                OPENSSL_cleanse(decoded, decodedLen);
                delete[] decoded;
            } else {
                PC_LOGE("base64 decode site name fail");
            }
        } else {
            (void)ProjectionHttpsReadText(answer, "sitename", site, sizeof(site));
        }
    }
    std::lock_guard<std::mutex> guard(m->textLock);
    (void)strcpy_s(m->siteName, sizeof(m->siteName), site);
}

uint32_t ReadSessionAnswer(HttpsClientGlbMngr *m, const char *answer)
{
    if (std::strncmp(answer, kSuccessHead, kSuccessHeadLen) != 0) {
        PC_LOGE("so not have succ!");
        return 1u;
    }
    uint32_t id = 0;
    if (std::sscanf(answer, "{\"success\":0,\"exception\":{\"id\":%u", &id) == 1) {
        switch (id) {
            case 0u: PC_LOGE("web deny"); m->errorCode.store(HTTPS_ERR_DENY); return 1u;
            case 1u: PC_LOGE("WEB_SEVER_EXCEPTION_UPGRADING"); m->errorCode.store(HTTPS_ERR_UPGRADING); return 1u;
            case 4u: PC_LOGE("terminal is busy"); m->errorCode.store(HTTPS_ERR_BUSY); return 1u;
            case 14u: PC_LOGE("client is locked"); m->errorCode.store(HTTPS_ERR_LOCKED); return 1u;
            default: break;
        }
    }
    uint32_t success = 0;
    uint32_t errorId = 0;
    const int n = std::sscanf(answer, "{\"success\":%u,\"error\":{\"id\":%u,", &success, &errorId);
    if (n == 2) {
        m->errorCode.store(errorId);
    }
    if (n < 1 || success == 0u) {
        PC_LOGE("nStatus(%d) value fail!", static_cast<int>(success));
        return 1u;
    }
    ProjectionHttpsClearIds();
    ReadSiteName(m, answer);

    ProjectionClientTcpGlbMngr *tcp = ProjectionClientGetTcpClientGlbMngr();
    uint32_t v = 0;
    if (ProjectionHttpsReadNumber(answer, "useStandEncrypt", &v) != 0u) {
        v = 0u;
    }
    PC_LOGI("useStandEncrypt: %u", v);
    if (tcp != nullptr) {
        tcp->useStandEncrypt.store(v);
    }
    if (ProjectionHttpsReadNumber(answer, "supportRemote", &v) != 0u) {
        v = 1u;
    }
    PC_LOGI("supportRemote: %u", v);
    m->supportRemote.store(v);
    if (ProjectionHttpsReadNumber(answer, "Server-Feature", &v) != 0u) {
        v = 0u;
    }
    PC_LOGI("Server-Feature: %u", v);
    if (tcp != nullptr) {
        tcp->serverFeature.store(v);
    }
    if (ProjectionHttpsReadNumber(answer, "terminalType", &v) != 0u) {
        v = 0u;
    }
    PC_LOGI("terminalType: %u", v);
    m->terminalType.store(v);
    {
        char ver[HTTPS_TERMINAL_VER_LEN] = {0};
        (void)ProjectionHttpsReadText(answer, "terminalVer", ver, sizeof(ver));
        PC_LOGI("terminalVer: %s", ver);
        std::lock_guard<std::mutex> guard(m->textLock);
        (void)strcpy_s(m->terminalVer, sizeof(m->terminalVer), ver);
    }
    char mode[4] = {0};
    uint32_t aes = 1u;
    if (ProjectionHttpsReadText(answer, "AES-MODE", mode, sizeof(mode)) == 0u && (mode[0] == '0' || mode[0] == '1') &&
        mode[1] == '\0') {
        aes = static_cast<uint32_t>(mode[0] - '0');
    }
    PC_LOGI("AES-MODE: %u", aes);
    m->aesMode.store(aes);

    char sessionId[HTTPS_ID_LEN] = {0};
    if (ProjectionHttpsReadId(answer, "sessionID", sessionId, sizeof(sessionId)) != 0u) {
        PC_LOGE("Get Ssd fail");
        m->errorCode.store(HTTPS_ERR_MISSING_MEMBER);
        return 1u;
    }
    std::lock_guard<std::mutex> guard(m->textLock);
    (void)strcpy_s(m->sessionID, sizeof(m->sessionID), sessionId);
    return 0u;
}

}  // namespace

uint32_t ProjectionHttpsOnSessionAnswer(const char *answer)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || answer == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    const uint32_t ret = ReadSessionAnswer(m, answer);
    if (ret != 0u) {
        PC_LOGE("parse response ssd fail: %u", ret);
    }
    m->nHttpsResponseStatus.store(ret == 0u ? 0u : 1u);
    m->sessionState.store(1);
    ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    return ret;
}

uint32_t ProjectionHttpsOnCertificateAnswer(const char *answer)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || answer == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    PC_LOGI("The packet receive of ctrl certificate %d", static_cast<int>(m->HttpsResponseType.load()));
    bool positive = false;
    uint32_t success = 0;
    if (std::strncmp(answer, kSuccessHead, kSuccessHeadLen) != 0 ||
        std::sscanf(answer, "{\"success\":%u", &success) != 1) {
        PC_LOGE("get succ field fail!");
    } else if (success != 0u) {
        uint32_t data = 0;
        if (std::sscanf(answer, "{\"success\":%u,\"data\":%u,", &success, &data) == 2) {
            m->errorCode.store(data);
        }
        positive = true;
    } else {
        uint32_t id = 0;
        uint32_t code = 0;
        if (std::sscanf(answer, "{\"success\":%u,\"error\":{\"id\":%u,\"code\":%u", &success, &id, &code) >= 2 ||
            std::sscanf(answer, "{\"success\":%u,\"exception\":{\"id\":%u,\"code\":%u", &success, &id, &code) >= 2) {
            m->errorCode.store(id);
        } else {
            PC_LOGE("response fail, but not error or exception");
        }
    }
    m->nHttpsResponseStatus.store(positive ? 0u : 1u);
    if (!positive && m->errorCode.load() == 3u) {
        uint32_t retry = HTTPS_RETRY_UNKNOWN;
        const char *params = ProjectionHttpsFindMember(answer, "\"params\":[\"");
        if (params != nullptr && ProjectionHttpsParseUnsigned(params, &retry)) {
            PC_LOGI("params:%u", retry);
        } else {
            retry = HTTPS_RETRY_UNKNOWN;
            PC_LOGE("response fail, but not error params");
        }
        m->retryCount.store(retry);
    }
    ProjectionHttpsFreeVerifyTimer();
    if (ProjectionHttpsStartAuthTimer(m) != 0u) {
        PC_LOGE("Create authresult timer failed, close connect. ");
        ProjectionClientPostCloseConnect();
        return 1u;
    }
    PC_LOGI("finish start auth timer");
    ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    return positive ? 0u : 1u;
}

uint32_t ProjectionHttpsOnAuthAnswer(const char *answer, uint32_t len)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || answer == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    uint32_t ret = 0u;
    if (m->HttpsStatus.load() == HTTPS_STATUS_VERIFY) {
        PC_LOGI("current https status is verify. do not need to auth.");
    } else {
        uint32_t auth = 0;
        if (ProjectionHttpsReadNumber(answer, "auth", &auth) != 0u) {
            PC_LOGI("response auth result no result");
            return 1u;
        }
        PC_LOGI("auth result(%u)", auth);
        if (!ProjectionHttpsAuthTimerRunning(m)) {
            PC_LOGI("upd ssd!");
            char sessionId[HTTPS_ID_LEN] = {0};
            if (ProjectionHttpsReadId(answer, "newSessionID", sessionId, sizeof(sessionId)) != 0u) {
                PC_LOGE("upd ssd error!");
            } else {
                std::lock_guard<std::mutex> guard(m->textLock);
                (void)strcpy_s(m->sessionID, sizeof(m->sessionID), sessionId);
            }
        } else {
            ProjectionHttpsFreeAuthTimer();
            uint32_t reason = 0;
            if (ProjectionHttpsReadNumber(answer, "reason", &reason) != 0u) {
                PC_LOGE("Get reason fail");
                m->errorCode.store(HTTPS_ERR_MISSING_MEMBER);
                ret = 1u;
            } else {
                uint32_t retry = 0;
                m->retryCount.store(ProjectionHttpsReadNumber(answer, "retrycount", &retry) == 0u
                                        ? retry
                                        : HTTPS_RETRY_UNKNOWN);
                ProjectionHttpsFreeVerifyTimer();
                if (auth == 0u) {
                    PC_LOGE("auth result fail");
                    ret = 1u;
                } else {
                    ProjectionClientSetHttpsStatus(HTTPS_STATUS_VERIFY);
                    ret = ProjectionClientAuthSuccess(answer);
                }
            }
        }
    }
    if (ret != 0u) {
        PC_LOGE("parse response authresult fail: %u, len:%u", ret, len);
    }
    m->nHttpsResponseStatus.store(ret == 0u ? 0u : 1u);
    ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    return ret;
}

uint32_t ProjectionHttpsHandleAnswerBytes(const uint8_t *body, uint32_t len)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    if (body == nullptr || len == 0u) {
        PC_LOGE("Receive the wrong response");
        ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
        return 1u;
    }
    /* The answer is read as a text: it must end within the 4096 bytes it may take. */
    if (len > HTTPS_ANSWER_LEN || (len == HTTPS_ANSWER_LEN && std::memchr(body, '\0', len) == nullptr)) {
        PC_LOGE("pReceiveBuffer check failed");
        return 1u;
    }
    char text[HTTPS_ANSWER_LEN + 1u];
    std::memcpy(text, body, len);
    std::memset(text + len, 0, sizeof(text) - len);
    const char *answer = text;
    const uint32_t type = m->HttpsResponseType.load(std::memory_order_acquire);
    PC_LOGI("[HTTP][SRV]--->[CLIENT]: Recv HTTP response, httpRspType:%d, nRecvLen:%u", static_cast<int>(type), len);
    uint32_t ret = 0u;
    switch (type) {
        case PROJECTION_HTTPS_RESPONSE_AUTHRESULT:
            ret = ProjectionHttpsOnAuthAnswer(answer, len);
            break;
        case PROJECTION_HTTPS_RESPONSE_CERTIFICATE:
            ret = ProjectionHttpsOnCertificateAnswer(answer);
            break;
        case PROJECTION_HTTPS_RESPONSE_SESSIONID:
            ret = ProjectionHttpsOnSessionAnswer(answer);
            break;
        default:
            if (std::strncmp(answer, "{\"success\":0,\"exception\":{\"id\":0", 32) == 0) {
                PC_LOGE("Receive the server exception message, errcode: 0x%x", HTTPS_ERR_DENY);
            }
            break;
    }
    /* The authentication answer holds the session keys. */
    OPENSSL_cleanse(text, sizeof(text));
    return ret;
}

/*
 * The three requests of the HTTPS session with the room device: the session id, the password
 * (which asks the device for its authentication) and the query of the authentication result.
 *
 * Requests on the one HTTP session are serialised: while a query is outstanding no second one
 * is sent; a poll tick is skipped and a waiting query waits for the outstanding answer. A
 * request waits for its answer by watching the awaited type, which the answer's handler
 * publishes last.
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
#include "vyra_https_clt.h"

namespace {

/* Requests: one at a time on the session; a query outstanding until its answer came. */
std::mutex g_requestLock;
std::atomic<bool> g_queryInFlight{false};
/* The query on the wire was sent by a waiting caller (not by a poll tick). */
std::atomic<bool> g_queryWaits{false};

/* Waits while the awaited type is still `type`, 5 ms at a time, at most ms; the time spent. */
uint32_t WaitWhileType(HttpsClientGlbMngr *m, uint32_t type, uint32_t ms)
{
    uint32_t sumTime = 0;
    while (m->HttpsResponseType.load(std::memory_order_acquire) == type && sumTime < ms) {
        ProjectionHttpsSleep(HTTPS_ANSWER_POLL_MS);
        sumTime += HTTPS_ANSWER_POLL_MS;
    }
    return sumTime;
}

/* "https://host:port/action.cgi?ActionID=<action>" (or without the path when action is null). */
bool BuildUrl(HttpsClientGlbMngr *m, const char *action, char *url, size_t size)
{
    char host[PROJECTION_ADDR_TEXT_LEN] = {0};
    uint32_t port;
    {
        std::lock_guard<std::mutex> guard(m->textLock);
        (void)strcpy_s(host, sizeof(host), m->connectAddr.urlHost);
        port = m->httpsPort;
    }
    int n = action != nullptr ? std::snprintf(url, size, "https://%s:%u/action.cgi?ActionID=%s", host, port, action)
                              : std::snprintf(url, size, "https://%s:%u", host, port);
    return n > 0 && static_cast<size_t>(n) < size;
}

/* Request line, default headers and "SessionID" of the certificate and query requests. */
uint32_t CommonSetup(HttpsClientGlbMngr *m, const char *action)
{
    ProjectionHttpsClient *c = m->pHttpsClient;
    const uint32_t connected = m->dataHttpConnected.load();
    PC_LOGI("Data Http connect status: %d", static_cast<int>(connected));
    if (connected != 1u) {
        PC_LOGE("http connect fail");
        return HTTPS_RESULT_FAIL;
    }
    char url[HTTPS_URL_LEN] = {0};
    if (!BuildUrl(m, action, url, sizeof(url))) {
        return HTTPS_RESULT_SETUP;
    }
    uint32_t ret = c->SetRequestLine("POST", url, "HTTP/1.1");
    if (ret != 0u) {
        PC_LOGE("Call SetRequestLine return failed. ret: 0x%x", ret);
        return HTTPS_RESULT_SETUP;
    }
    ret = c->InitDefaultHeader();
    char sessionId[HTTPS_ID_LEN] = {0};
    {
        std::lock_guard<std::mutex> guard(m->textLock);
        (void)strcpy_s(sessionId, sizeof(sessionId), m->sessionID);
    }
    if (ret == 0u) {
        ret = c->SetHeader("SessionID", sessionId);
    }
    if (ret != 0u) {
        PC_LOGE("Call InitDefaultHeader return failed. nRtn: %u", ret);
        return HTTPS_RESULT_SETUP;
    }
    return 0u;
}

/* The password as a JSON string value: quote and backslash escaped. */
bool BuildPasswordBody(const char *password, char *body, size_t size)
{
    static const char kHead[] = "{\"password\":\"";
    static const char kTail[] = "\"}";
    size_t n = sizeof(kHead) - 1u;
    if (n >= size) {
        return false;
    }
    std::memcpy(body, kHead, n);
    for (const char *p = password; *p != '\0'; ++p) {
        const bool escape = *p == '"' || *p == '\\';
        if (n + (escape ? 2u : 1u) >= size) {
            return false;
        }
        if (escape) {
            body[n++] = '\\';
        }
        body[n++] = *p;
    }
    if (n + sizeof(kTail) > size) {
        return false;
    }
    std::memcpy(body + n, kTail, sizeof(kTail));
    return true;
}

}  // namespace

uint32_t ProjectionHttpsOpenSession(void)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || m->pHttpsClient == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return HTTPS_RESULT_FAIL;
    }
    ProjectionHttpsClient *c = m->pHttpsClient;
    if (m->nHttpsResponseStatus.load() == 1u) {
        PC_LOGE("HttpsClient stopped");
        return HTTPS_RESULT_FAIL;
    }
    char url[HTTPS_URL_LEN] = {0};
    (void)BuildUrl(m, nullptr, url, sizeof(url));
    const uint32_t waitMs = cfg != nullptr && cfg->httpsConnectWaitMs != 0u ? cfg->httpsConnectWaitMs
                                                                             : CFG_DEFAULT_WAIT_MS;
    uint32_t ret = c->Connect(url, waitMs);
    if (ret != 0u) {
        PC_LOGE("Data Http connect again fail: %u", ret);
        c->DestroySession();
        m->nHttpsResponseStatus.store(1u);
        PC_LOGE("http connect fail: %u", ret);
        return HTTPS_RESULT_FAIL;
    }
    m->dataHttpConnected.store(1u);

    /* The session-id request. */
    m->nHttpsResponseStatus.store(1u);
    m->errorCode.store(0u);
    (void)BuildUrl(m, "WEB_RequestSessionID", url, sizeof(url));
    ret = c->SetRequestLine("POST", url, "HTTP/1.1");
    if (ret != 0u) {
        PC_LOGE("Call SetRequestLine return failed: 0x%x", ret);
    } else {
        ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_SESSIONID);
        ret = c->InitDefaultHeader();
        if (ret != 0u) {
            PC_LOGE("Call InitDefaultHeader return faled: 0x%x", ret);
        }
    }
    char userAgent[HTTPS_USER_AGENT_LEN] = {0};
    if (ret == 0u) {
        const bool ops = ProjectionHttpsIsOpsTerminal(m->terminalType.load()) &&
                         ProjectionClientGetIsSupportMouseShape() == 0u;
        const char *type = ops ? "Linux" : (cfg != nullptr && cfg->acDeviceType[0] != '\0' ? cfg->acDeviceType
                                                                                          : "Windows");
        PC_LOGI("acDeviceType = %s", type);
        const char *version = cfg != nullptr ? cfg->acAirCltVersion : CFG_DEFAULT_VERSION;
        const int n = std::snprintf(userAgent, sizeof(userAgent), "%s/%s", type, version);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof(userAgent)) {
            PC_LOGE("get acUserAgent error");
            ret = HTTPS_RESULT_FAIL;
        }
    }
    struct HeaderStep {
        const char *name;
        const char *value;
        const char *failure;
    };
    const HeaderStep headers[] = {
        {"User-Agent", userAgent, "Call Set User-Agent Header return failed: 0x%x"},
        {"Client-Name", cfg != nullptr ? cfg->acAirCltName : CFG_DEFAULT_CLIENT_NAME,
         "Call Set Client-Name Header return failed: 0x%x"},
        {"Client-Feature", "1", "Call Set Client-Feature Header return failed: 0x%x"},
        {"userAgentExt", cfg != nullptr ? cfg->acDeviceTypeExt : "", "Call Set userAgentExt Header return failed: 0x%x"},
        {"osDeviceTypeExt", cfg != nullptr ? cfg->osDeviceTypeExt : "",
         "Call Set osDeviceTypeExt Header return failed: 0x%x"},
    };
    for (const HeaderStep &h : headers) {
        if (ret != 0u) {
            break;
        }
        ret = c->SetHeader(h.name, h.value);
        if (ret != 0u) {
            PC_LOGE(h.failure, ret);
        }
    }
    if (ret == 0u) {
        PC_LOGI("[HTTP][CLIENT]--->[SRV]: Request SessionID");
        std::lock_guard<std::mutex> guard(g_requestLock);
        ret = c->SendRequest(nullptr, 0u);
    }
    if (ret != 0u) {
        PC_LOGE("http send failed: 0x%x", ret);
        ret = HTTPS_RESULT_FAIL;
    } else {
        (void)WaitWhileType(m, PROJECTION_HTTPS_RESPONSE_SESSIONID, HTTPS_ANSWER_WAIT_MS);
        if (m->HttpsResponseType.load(std::memory_order_acquire) == PROJECTION_HTTPS_RESPONSE_SESSIONID) {
            ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
            ret = HTTPS_RESULT_FAIL;
        } else if (m->nHttpsResponseStatus.load() == 0u) {
            ret = 0u;
        } else {
            const uint32_t code = m->errorCode.load();
            ret = code != 0u ? code : HTTPS_RESULT_FAIL;
        }
    }
    m->sessionResult.store(ret);
    if (ret != 0u) {
        PC_LOGE("Request ssd failed: %u, [4:busy]", ret);
    }
    return ret;
}

uint32_t ProjectionHttpsRequestCertificate(const char *password)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return HTTPS_RESULT_FAIL;
    }
    m->nHttpsResponseStatus.store(1u);
    if (m->pHttpsClient == nullptr) {
        PC_LOGE("http client is null");
        ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
        return HTTPS_RESULT_NO_CLIENT;
    }
    auto *body = new (std::nothrow) char[HTTPS_BODY_BUF_LEN]();
    if (body == nullptr) {
        PC_LOGE("pSendBody malloc failed");
        return HTTPS_RESULT_NO_MEMORY;
    }
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_VERIFYING);
    uint32_t ret;
    {
        std::lock_guard<std::mutex> guard(g_requestLock);
        ret = CommonSetup(m, "WEB_RequestCertificate");
        if (ret != 0u) {
            PC_LOGE("set request param return failed. ret: 0x%x", ret);
        } else if (!BuildPasswordBody(password != nullptr ? password : "", body, HTTPS_BODY_BUF_LEN)) {
            PC_LOGE("body enc fail!");
            ret = HTTPS_RESULT_NO_MEMORY;
        } else {
            char contentLength[16] = {0};
            const uint32_t bodyLen = static_cast<uint32_t>(std::strlen(body));
            if (std::snprintf(contentLength, sizeof(contentLength), "%u", bodyLen) <= 0) {
                PC_LOGE("acContentLength fail!");
                ret = HTTPS_RESULT_NO_MEMORY;
            } else if ((ret = m->pHttpsClient->SetHeader("Content-Length", contentLength)) != 0u) {
                PC_LOGE("Call SetHeader return failed. ret: 0x%x", ret);
                ret = HTTPS_RESULT_SETUP;
            } else {
                ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_CERTIFICATE);
                m->retryCount.store(HTTPS_RETRY_UNKNOWN);
                PC_LOGI("[HTTP][CLIENT]--->[SRV]: Request authentication");
                ret = m->pHttpsClient->SendRequest(reinterpret_cast<const uint8_t *>(body), bodyLen);
                if (ret != 0u) {
                    PC_LOGE("send request Certificate body. nRtn: %u", ret);
                    ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
                    ret = HTTPS_RESULT_FAIL;
                }
            }
        }
    }
    OPENSSL_cleanse(body, HTTPS_BODY_BUF_LEN);
    delete[] body;
    if (ret != 0u) {
        PC_LOGE("failed to send the request, ulRet:%u", ret);
        return ret;
    }
    const uint32_t sumTime = WaitWhileType(m, PROJECTION_HTTPS_RESPONSE_CERTIFICATE, HTTPS_ANSWER_WAIT_MS);
    if (m->HttpsResponseType.load(std::memory_order_acquire) == PROJECTION_HTTPS_RESPONSE_CERTIFICATE) {
        PC_LOGE("Verify timeout! ulSumTime:%u", sumTime);
        return HTTPS_RESULT_TIMEOUT;
    }
    if (m->nHttpsResponseStatus.load() != 0u) {
        PC_LOGE("response fail, httpRspStatus:%d", static_cast<int>(m->nHttpsResponseStatus.load()));
        return HTTPS_RESULT_FAIL;
    }
    return 0u;
}

uint32_t ProjectionHttpsQueryAuthResult(uint32_t waitMs)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return HTTPS_RESULT_FAIL;
    }
    {
        std::lock_guard<std::mutex> guard(g_requestLock);
        if (g_queryInFlight.load()) {
            /* One query at a time on the session: a poll tick is skipped, a waiting query waits
             * for the answer of the outstanding one. */
            if (waitMs == 0u) {
                PC_LOGI("a query is outstanding, this poll is skipped");
                return 0u;
            }
        } else {
            m->nHttpsResponseStatus.store(1u);
            if (m->pHttpsClient == nullptr) {
                PC_LOGE("http client is null");
                ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
                return HTTPS_RESULT_NO_CLIENT;
            }
            uint32_t ret = CommonSetup(m, "WEB_QueryAuthResult");
            if (ret != 0u) {
                PC_LOGE("set request param return failed. ret: 0x%x", ret);
                return ret;
            }
            ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_AUTHRESULT);
            PC_LOGI("[HTTP][CLIENT]--->[SRV]: querying the authentication result");
            g_queryInFlight.store(true);
            g_queryWaits.store(waitMs != 0u);
            ret = m->pHttpsClient->SendRequest(nullptr, 0u);
            if (ret != 0u) {
                g_queryInFlight.store(false);
                PC_LOGE("http send failed: 0x%x", ret);
                ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
                return HTTPS_RESULT_FAIL;
            }
        }
    }
    if (waitMs == 0u) {
        return 0u;
    }
    PC_LOGI("Begin wait http receive, HttpResponseType : %d", static_cast<int>(m->HttpsResponseType.load()));
    const uint32_t sumTime = WaitWhileType(m, PROJECTION_HTTPS_RESPONSE_AUTHRESULT, waitMs);
    PC_LOGI("After wait http receive, HttpResponseType : %d, ulSumTime : %u",
            static_cast<int>(m->HttpsResponseType.load()), sumTime);
    if (m->HttpsResponseType.load(std::memory_order_acquire) == PROJECTION_HTTPS_RESPONSE_AUTHRESULT) {
        PC_LOGE("AuthResult timeout !");
        return HTTPS_RESULT_TIMEOUT;
    }
    if (m->nHttpsResponseStatus.load() != 0u) {
        PC_LOGE("the response status of the authentication result is not ok");
        return HTTPS_RESULT_AUTH_NEGATIVE;
    }
    return 0u;
}

void ProjectionHttpsEndQuery(void)
{
    g_queryInFlight.store(false);
}

bool ProjectionHttpsQueryOutstanding(void)
{
    return g_queryInFlight.load();
}

bool ProjectionHttpsQueryWaited(void)
{
    return g_queryWaits.load();
}

bool ProjectionHttpsSeamQueryInFlight(void)
{
    return ProjectionHttpsQueryOutstanding();
}

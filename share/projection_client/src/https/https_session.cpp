/*
 * The HTTPS session record with the room device: its creation and release, the state and the
 * awaited answer type it publishes, and the HTTP client's callbacks that hand each answer to the
 * answer readers and each sent request to the timers.
 *
 * Threads: the requests are made on "dpCltProc" (and the poll queries on the timer thread); the
 * answers arrive on the HTTP client's thread. An answer handler writes its results first and
 * publishes HttpsResponseType last (an atomic store), which is what a waiting request reads.
 */
#include "https_session.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_https_clt.h"

namespace {

// Serialises ProjectionClientHttpsInit and ProjectionClientHttpsUninit against each other. The
// other functions here never take it: they load g_https once and treat null as "no session". That
// is why teardown can call the timer-freeing functions, which look the record up themselves, while
// holding this lock.
std::mutex g_httpsLock;
std::atomic<HttpsClientGlbMngr *> g_https{nullptr};

const char *HttpsStatusName(uint32_t status)
{
    static const char *const kNames[] = {"free", "connecting", "verifying", "verify", "connect",
                                         "send", "canceling", "disconnecting", "butt"};
    return status < sizeof(kNames) / sizeof(kNames[0]) ? kNames[status] : "???";
}

/* ---- Client callbacks (the HTTP client's thread) ---- */

int32_t OnAnswer(uint32_t, uintptr_t, uint32_t event)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        return 1;
    }
    // Set for failed reads as well: it marks that something arrived, while HttpsResponseType tells
    // what it led to.
    m->nHttpsResponseStatus.store(1u);
    PC_LOGI("Https receive enter, client state : %d, response type : %d", static_cast<int>(m->HttpsStatus.load()),
            static_cast<int>(m->HttpsResponseType.load()));
    uint32_t ret = 1u;
    if (m->pHttpsClient == nullptr || event == VQSP_HTTP_EVT_READ_FAIL) {
        PC_LOGE(m->pHttpsClient == nullptr ? "http client is null" : "Receive the wrong response!");
        // A failed read publishes NONE, so the type that was awaited is no longer the current one.
        ProjectionHttpsPublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    } else {
        // The buffer is allocated zeroed, so bytes that GetBody does not fill stay NUL and a short
        // body is already terminated for the text readers.
        auto *copy = new (std::nothrow) uint8_t[HTTPS_ANSWER_LEN]();
        if (copy == nullptr) {
            PC_LOGE("pReceiveBuffer malloc failed");
            ret = HTTPS_RESULT_NO_MEMORY;
        } else {
            const int32_t n = m->pHttpsClient->GetBody(copy, HTTPS_ANSWER_LEN);
            // A zero or negative count from GetBody is passed on as length 0, never as a huge
            // unsigned number.
            ret = ProjectionHttpsHandleAnswerBytes(copy, n > 0 ? static_cast<uint32_t>(n) : 0u);
            /* The answer may hold the session keys. */
            OPENSSL_cleanse(copy, HTTPS_ANSWER_LEN);
            delete[] copy;
        }
    }
    // Reached on every path that found a record, including a failed read or allocation. Without it
    // the query would stay outstanding, and each later poll tick would return early without
    // counting towards its limit.
    ProjectionHttpsEndQuery();
    PC_LOGI("Https receive leave,response type : %d, response status : %d",
            static_cast<int>(m->HttpsResponseType.load()), static_cast<int>(m->nHttpsResponseStatus.load()));
    return static_cast<int32_t>(ret);
}

int32_t OnRequestSent(uint32_t, uintptr_t, uint32_t event)
{
    // Any event but "writable" counts as an incomplete send and starts no timer.
    if (event != VQSP_HTTP_EVT_WRITABLE) {
        PC_LOGE("Send data not completed!\n");
        return -1;
    }
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr || m->pHttpsClient == nullptr) {
        PC_LOGE("http client is null");
        return -1;
    }
    // The awaited type also identifies the request that has just gone out, so a requester must
    // publish it before sending. The acquire load pairs with the release store in
    // ProjectionHttpsPublishType.
    const uint32_t type = m->HttpsResponseType.load(std::memory_order_acquire);
    switch (type) {
        case PROJECTION_HTTPS_RESPONSE_SESSIONID:
            PC_LOGI("The packet of request seessionID send success");
            break;
        case PROJECTION_HTTPS_RESPONSE_CERTIFICATE:
            PC_LOGI("The packet of certificate send success");
            // The wait for the certificate answer is timed from the completed send. If the timer
            // cannot start, nothing would bound that wait, so the connection is closed instead.
            if (ProjectionHttpsStartVerifyTimer(m) != 0u) {
                PC_LOGE("Create verify timer failed, close connect. ");
                ProjectionClientPostCloseConnect();
                return 1;
            }
            break;
        case PROJECTION_HTTPS_RESPONSE_NOPASSWORD:
        case PROJECTION_HTTPS_RESPONSE_AUTHRESULT:
            if (type == PROJECTION_HTTPS_RESPONSE_NOPASSWORD) {
                PC_LOGI("The packet of noparam send success");
            }
            /* A poll tick's own query never starts the timer again: its write may be reported
             * after the timer has given up or been freed by an answer. */
            if ((type == PROJECTION_HTTPS_RESPONSE_NOPASSWORD || ProjectionHttpsQueryWaited()) &&
                ProjectionHttpsStartAuthTimer(m) != 0u) {
                PC_LOGE("Create authresult timer failed, close connect. ");
                ProjectionClientPostCloseConnect();
                return 1;
            }
            if (type == PROJECTION_HTTPS_RESPONSE_AUTHRESULT) {
                PC_LOGI("The packet of request auth result send success");
            }
            break;
        default:
            PC_LOGE("Error HttpsResponseType : %d", static_cast<int>(type));
            break;
    }
    return 0;
}

// Only the connected flag changes here; the record, its timers and the awaited type are left as
// they are.
int32_t OnClosed(uint32_t, uintptr_t, uint32_t)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m != nullptr) {
        m->dataHttpConnected.store(0u);
    }
    return 0;
}

}  // namespace

// Results must be written before this call: a thread that sees the new type through an acquire
// load also sees everything stored before it. The log line comes first because it still needs the
// old type.
void ProjectionHttpsPublishType(HttpsClientGlbMngr *m, uint32_t type)
{
    PC_LOGI("Projection client state changed: %s To %s",
            ProjectionClientHttpsResponseName(m->HttpsResponseType.load()), ProjectionClientHttpsResponseName(type));
    m->HttpsResponseType.store(type, std::memory_order_release);
}

/* ---- The manager ---- */

HttpsClientGlbMngr *ProjectionClientGetHttpsClientGlbMngr(void)
{
    return g_https.load();
}

// Calling it again while a record exists changes nothing and returns 0.
uint32_t ProjectionClientHttpsInit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    if (g_https.load() != nullptr) {
        return 0u;
    }
    auto *m = new (std::nothrow) HttpsClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("malloc fail");
        return HTTPS_RESULT_NO_MEMORY;
    }
    // Stored before the status is set, because ProjectionClientSetHttpsStatus finds the record
    // through g_https and would only log an error if it were still null.
    g_https.store(m);
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_FREE);
    m->aesMode.store(1u);
    m->pHttpsClient = new (std::nothrow) ProjectionHttpsClient();
    if (m->pHttpsClient == nullptr) {
        PC_LOGE("ctrl httpclient new fail.");
        return 1u;
    }
    ProjectionHttpsClient::SetCertResultHook(ProjectionClientCertResultHook);
    const uint32_t ret = m->pHttpsClient->Init();
    if (ret != 0u) {
        PC_LOGE("init client FAILED[0x%x]", ret);
        return 1u;
    }
    (void)m->pHttpsClient->RegisterCallback(1u, OnAnswer, 0u);
    (void)m->pHttpsClient->RegisterCallback(0u, OnRequestSent, 0u);
    (void)m->pHttpsClient->RegisterCallback(6u, OnClosed, 0u);
    return 0u;
}

// The order matters: timers first, then the pointer, then the client, and the record last, since
// the client is reached through it.
void ProjectionClientHttpsUninit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("http param is null");
        return;
    }
    // Both calls find the record through g_https. Once the pointer is null they would return at
    // once and leave the timers allocated.
    ProjectionHttpsFreeAuthTimer();
    ProjectionHttpsFreeVerifyTimer();
    {
        /* A poll or expiry already running finishes with the record; later ones find none. */
        std::unique_lock<std::shared_mutex> retire = ProjectionClientTimerRetire();
        // The exclusive lock is held just for this store. It waits for ticks that hold the shared
        // timer pass; a tick that gets the pass later loads null and returns. The client is shut
        // down after the lock is released.
        g_https.store(nullptr);
    }
    if (m->pHttpsClient != nullptr) {
        (void)m->pHttpsClient->Uninit();
        delete m->pHttpsClient;
        m->pHttpsClient = nullptr;
    }
    delete m;
}

// Copies under textLock, so the address cannot change halfway if its writer takes the same lock.
// Any strcpy_s failure, such as a buffer too small for the text and its NUL, is reported as 1.
uint32_t ProjectionClientHttpsGetDeviceAddr(char *buf, uint32_t size)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr || buf == nullptr) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(m->textLock);
    return strcpy_s(buf, size, m->connectAddr.addrText) == 0 ? 0u : 1u;
}

// Without a record the result is 0, the number HttpsStatusName prints as "free", so a caller
// cannot tell the two cases apart.
uint32_t ProjectionClientGetHttpsStatus(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    return m != nullptr ? m->HttpsStatus.load() : 0u;
}

void ProjectionClientSetHttpsStatus(uint32_t status)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("httpGlbMngr is null!");
        return;
    }
    // The exchange returns the value it replaced in one atomic step, so the logged transition is
    // the real one even when two threads set the status at once.
    const uint32_t old = m->HttpsStatus.exchange(status);
    PC_LOGI("HttpsStatus [%s] -> [%s]", HttpsStatusName(old), HttpsStatusName(status));
}

// For callers that do not hold the record; the same ordering rule applies as for
// ProjectionHttpsPublishType.
uint32_t ProjectionHttpsSetResponseType(uint32_t type)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("pstHttpGlbMngr is null!");
        return 1u;
    }
    ProjectionHttpsPublishType(m, type);
    return 0u;
}

// Both identifiers are wiped under one hold of textLock, so a reader using that lock never sees
// one cleared and the other still set. OPENSSL_cleanse overwrites the full arrays and is not
// optimised away.
void ProjectionHttpsClearIds(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(m->textLock);
    OPENSSL_cleanse(m->sessionID, sizeof(m->sessionID));
    OPENSSL_cleanse(m->controlID, sizeof(m->controlID));
}

// Both ends are included, which gives three types: 0xEEEEEC, 0xEEEEED and 0xEEEEEE. 0xEEEEEB and
// 0xEEEEEF are outside.
bool ProjectionHttpsIsOpsTerminal(uint32_t terminalType)
{
    return terminalType >= HTTPS_OPS_TERMINAL_FIRST && terminalType <= HTTPS_OPS_TERMINAL_LAST;
}

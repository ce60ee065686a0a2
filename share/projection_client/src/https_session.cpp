/*
 * The HTTPS session with the room device: the manager record, the three requests that open and
 * authenticate a session (session id, password, authentication result), the readers of their
 * answers, the two timers that watch the authentication, the certificate result hook, and the
 * close of the session.
 *
 * Threads: the requests are made on "dpCltProc" (and the poll queries on the timer thread); the
 * answers arrive on the HTTP client's thread. An answer handler writes its results first and
 * publishes HttpsResponseType last (an atomic store), which is what a waiting request reads.
 * Requests on the one HTTP session are serialised: while a query is outstanding no second one
 * is sent; a poll tick is skipped and a waiting query waits for the outstanding answer.
 */
#include "https_session.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_https_clt.h"
#include "vyra_os_timer.h"

namespace {

// Serialises ProjectionClientHttpsInit and ProjectionClientHttpsUninit against each other.
// Everything else loads g_https without this lock, so a function must load the pointer once, test
// it for null and then work on that copy.
std::mutex g_httpsLock;
std::atomic<HttpsClientGlbMngr *> g_https{nullptr};

/* Requests: one at a time on the session; a query outstanding until its answer came. */
std::mutex g_requestLock;
// Set under g_requestLock just before the query is sent. It is cleared when OnAnswer has finished
// with an answer, when the send fails and when the session is closed. If one of these were left
// out, the poll ticks would go on being skipped.
std::atomic<bool> g_queryInFlight{false};
/* The query on the wire was sent by a waiting caller (not by a poll tick). */
std::atomic<bool> g_queryWaits{false};

/* The two timers. */
std::mutex g_timerLock;
// Counts the poll queries sent since the current authentication timer was created. StartAuthTimer
// resets it for a new timer, and ProjectionHttpsSeamAuthTick gives up once it reaches
// HTTPS_AUTH_QUERY_LIMIT.
std::atomic<uint32_t> g_authQueries{0};
// While this is set, timers are created but not started: their handles exist, so AuthTimerRunning
// reports true, yet no callback fires by itself. The ProjectionHttpsSeam functions can then be
// called directly to do the timers' work.
std::atomic<bool> g_holdTimers{false};

/* The certificate last shown to the user as refused: with verify mode 0 the user chose to go on
 * with exactly that device, so only it is accepted then. */
std::mutex g_acceptedCertLock;
// Tells whether the hash below holds a certificate at all. Flag and bytes change together under
// g_acceptedCertLock, so a reader must hold that lock for both.
bool g_acceptedCertSet = false;
uint8_t g_acceptedCertSha256[CERT_SHA256_LEN] = {0};

// The session and certificate answers must begin with exactly these characters. The comparison
// allows no blank before or inside them.
constexpr char kSuccessHead[] = "{\"success\":";
// The array size counts the closing NUL, which must not take part in the comparison: sizeof is 12,
// the length compared is 11.
constexpr size_t kSuccessHeadLen = sizeof(kSuccessHead) - 1u;

// Stores the hash of a refused certificate in place of the earlier one. Passing null forgets the
// stored hash, after which IsShownCert matches nothing.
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

// Without a stored hash, or with a null one, the answer is false, so a missing hash cannot match
// the zeroed buffer by accident.
bool IsShownCert(const uint8_t *sha256)
{
    std::lock_guard<std::mutex> guard(g_acceptedCertLock);
    return sha256 != nullptr && g_acceptedCertSet && CRYPTO_memcmp(g_acceptedCertSha256, sha256, CERT_SHA256_LEN) == 0;
}

const char *HttpsStatusName(uint32_t status)
{
    static const char *const kNames[] = {"free", "connecting", "verifying", "verify", "connect",
                                         "send", "canceling", "disconnecting", "butt"};
    return status < sizeof(kNames) / sizeof(kNames[0]) ? kNames[status] : "???";
}

/* Waits while the awaited type is still `type`, 5 ms at a time, at most ms; the time spent. */
uint32_t WaitWhileType(HttpsClientGlbMngr *m, uint32_t type, uint32_t ms)
{
    // Counts the sleeps asked for and not the clock, so the real wait can be longer than the
    // number returned. With ms = 12 and steps of 5 it sleeps at 0, 5 and 10 and returns 15; with
    // ms = 0 it returns at once.
    uint32_t sumTime = 0;
    // The acquire load pairs with the release store in PublishType. Once the changed type is seen,
    // the status, error code and other results written before it can be seen too.
    while (m->HttpsResponseType.load(std::memory_order_acquire) == type && sumTime < ms) {
        ProjectionHttpsSleep(HTTPS_ANSWER_POLL_MS);
        sumTime += HTTPS_ANSWER_POLL_MS;
    }
    return sumTime;
}

// Call this after the results have been stored. A request sleeping in WaitWhileType goes on as
// soon as the type changes and reads nHttpsResponseStatus and errorCode right away.
void PublishType(HttpsClientGlbMngr *m, uint32_t type)
{
    PC_LOGI("Projection client state changed: %s To %s",
            ProjectionClientHttpsResponseName(m->HttpsResponseType.load()), ProjectionClientHttpsResponseName(type));
    m->HttpsResponseType.store(type, std::memory_order_release);
}

/* "https://host:port/action.cgi?ActionID=<action>" (or without the path when action is null). */
bool BuildUrl(HttpsClientGlbMngr *m, const char *action, char *url, size_t size)
{
    char host[PROJECTION_ADDR_TEXT_LEN] = {0};
    uint32_t port;
    {
        // Host and port are copied under one lock because ProjectionClientCloseHttpConnect clears
        // them under the same lock. The URL therefore cannot mix the host of one connection with
        // the port of another. The formatting runs after the lock is released.
        std::lock_guard<std::mutex> guard(m->textLock);
        (void)strcpy_s(host, sizeof(host), m->connectAddr.urlHost);
        port = m->httpsPort;
    }
    int n = action != nullptr ? std::snprintf(url, size, "https://%s:%u/action.cgi?ActionID=%s", host, port, action)
                              : std::snprintf(url, size, "https://%s:%u", host, port);
    // snprintf returns the length the full text needs, so n >= size means the URL was cut short.
    // Such a URL is reported as a failure.
    return n > 0 && static_cast<size_t>(n) < size;
}

/* Request line, default headers and "SessionID" of the certificate and query requests. */
uint32_t CommonSetup(HttpsClientGlbMngr *m, const char *action)
{
    // Both callers hold g_requestLock from here until their SendRequest. The request line and
    // headers are collected in the one client object, and a second request in between would mix
    // its own into them.
    ProjectionHttpsClient *c = m->pHttpsClient;
    // Set by ProjectionHttpsOpenSession after a successful connect and cleared by OnClosed and by
    // the close. A request on a dropped connection therefore ends here, before anything is put
    // into the client.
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
        // The id is copied out so that textLock is not held across the client call.
        // ReadSessionAnswer and ProjectionHttpsOnAuthAnswer may replace it from the HTTP client's
        // thread.
        std::lock_guard<std::mutex> guard(m->textLock);
        (void)strcpy_s(sessionId, sizeof(sessionId), m->sessionID);
    }
    if (ret == 0u) {
        ret = c->SetHeader("SessionID", sessionId);
    }
    // Checks both calls above: SetHeader is skipped when the default headers failed, so ret
    // carries whichever of the two went wrong.
    if (ret != 0u) {
        PC_LOGE("Call InitDefaultHeader return failed. nRtn: %u", ret);
        return HTTPS_RESULT_SETUP;
    }
    return 0u;
}

/* ---- Timers ---- */

void VerifyTimerCallback(void *)
{
    // The work is in a function of its own so that it can also be run without a timer, for
    // instance while g_holdTimers keeps the timers from starting.
    ProjectionHttpsSeamVerifyExpiry();
}

void AuthTimerCallback(void *)
{
    ProjectionHttpsSeamAuthTick();
}

// Shared by the two ways the authentication is given up: the expiry of the verify timer and the
// end of the allowed poll queries.
void ResetWfd(void)
{
    ProjectionClientWfdUnconnect();
    ProjectionClientWfdResumeWatcher();
}

// Creates the one-shot timer if there is none and starts it; a timer that already exists is
// started again with the full time. Returns 0 on success and 1 on failure. After a failure of the
// start no handle is left.
uint32_t StartVerifyTimer(HttpsClientGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_timerLock);
    // The handle is kept in the record as an integer, and 0 stands for no timer. Creating,
    // starting and freeing happen under g_timerLock, so a handle is not freed while another thread
    // starts it.
    if (m->verifyTimer == 0u) {
        OsRelTimerHandle t = OsCreateRelTimerM(VerifyTimerCallback, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
        if (t == nullptr) {
            PC_LOGE("createreltimer verify fail");
            return 1u;
        }
        m->verifyTimer = reinterpret_cast<uintptr_t>(t);
        PC_LOGI("create reltimer verify success");
    }
    if (g_holdTimers.load()) {
        return 0u;
    }
    const int32_t ret = OsStartRelTimer(reinterpret_cast<OsRelTimerHandle>(m->verifyTimer), HTTPS_VERIFY_TIMER_MS,
                                        nullptr);
    // A timer that cannot start is freed and its handle zeroed. Otherwise the record would claim a
    // watch that does not run, and the next call would not create a new one.
    if (ret != 0) {
        PC_LOGE("StartRelTimer verify fail: 0x%x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->verifyTimer));
        m->verifyTimer = 0u;
        PC_LOGI("Free VerifyTimer success");
        return 1u;
    }
    PC_LOGI("StartRelTimer verify success");
    return 0u;
}

// Calling it again while the timer exists changes nothing: neither the period nor the query count
// starts over. This matters because it is called both when a request was written and when the
// certificate answer arrives.
uint32_t StartAuthTimer(HttpsClientGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->authResultTimer != 0u) {
        return 0u;
    }
    // Reset before the timer can fire, so the first tick already finds the full number of queries
    // available.
    g_authQueries.store(0u);
    OsRelTimerHandle t = OsCreateRelTimerM(AuthTimerCallback, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    if (t == nullptr) {
        PC_LOGE("create reltimer AuthResultTimer fail");
        return 1u;
    }
    m->authResultTimer = reinterpret_cast<uintptr_t>(t);
    if (!g_holdTimers.load()) {
        const int32_t ret = OsStartRelTimer(t, HTTPS_AUTH_TIMER_MS, nullptr);
        if (ret != 0) {
            PC_LOGE("StartRelTimer AuthResultTimer fail: 0x%x", static_cast<uint32_t>(ret));
            (void)OsFreeRelTimer(t);
            m->authResultTimer = 0u;
            PC_LOGI("Free AuthResultTimer success");
            return 1u;
        }
    }
    PC_LOGI("StartRelTimer AuthResultTimer success");
    PC_LOGI("AuthResultTimer is start");
    return 0u;
}

// True as soon as the timer exists, also when g_holdTimers kept it from starting.
// ProjectionHttpsOnAuthAnswer uses this to tell whether an authentication result is still awaited.
bool AuthTimerRunning(HttpsClientGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_timerLock);
    return m->authResultTimer != 0u;
}

/* ---- Answer readers ---- */

/* The value text of a member: what follows the pattern, or null. */
const char *FindMember(const char *text, const char *pattern)
{
    const char *p = std::strstr(text, pattern);
    return p != nullptr ? p + std::strlen(pattern) : nullptr;
}

// Copies the characters before the first stop character. An empty value, a missing stop character
// and a value that does not fit are failures, and the field is left as it was.
uint32_t CopyUntil(const char *begin, char stop, char *field, uint32_t size)
{
    const char *end = std::strchr(begin, stop);
    if (end == nullptr) {
        PC_LOGE("find ValueEnd failed!");
        return 1u;
    }
    const size_t len = static_cast<size_t>(end - begin);
    if (len == 0u) {
        PC_LOGE("ValueLen is 0");
        return 1u;
    }
    // One byte is kept for the closing NUL: a field of 4 bytes takes at most 3 characters, and a
    // value of 4 is refused and not cut.
    if (len >= size) {
        PC_LOGE("valueLen len less than ulValueLen");
        return 1u;
    }
    std::memcpy(field, begin, len);
    field[len] = '\0';
    return 0u;
}

/* Reads an unsigned decimal number as the "%u" of the answer templates did. */
bool ParseUnsigned(const char *p, uint32_t *out)
{
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    // At least one digit is needed, so "-1" and a number in quotes are refused. *out then keeps
    // its old value, which is why the callers set their own default after a failed read.
    if (*p < '0' || *p > '9') {
        return false;
    }
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10u + static_cast<uint32_t>(*p - '0');
        // Limiting inside the loop keeps v at 32 bits before each multiplication by ten, so the
        // 64-bit value cannot overflow however many digits follow. 4294967296 is read as
        // 4294967295.
        if (v > 0xFFFFFFFFull) {
            v = 0xFFFFFFFFull;
        }
        ++p;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// The presence of a "version" member decides where the name is read. Without it, the name stands
// in escaped JSON. With it, sitenameBase64 is tried first, and the plain sitename is used if that
// member is missing, empty or too long. A member that was read but cannot be decoded leaves the
// name empty.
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
                // Cuts a long name to what the buffer holds with its NUL. The decoded bytes carry
                // no terminator that may be relied on, so the copy goes by length and the end is
                // set by hand.
                const uint32_t n = decodedLen < HTTPS_SITE_NAME_LEN - 1u ? decodedLen : HTTPS_SITE_NAME_LEN - 1u;
                std::memcpy(site, decoded, n);
                site[n] = '\0';
                // The buffer comes from ProjectionHttpsBase64Decode with new[] and belongs to this
                // function after a successful decode. Wiping needs decodedLen and must come before
                // the delete.
                OPENSSL_cleanse(decoded, decodedLen);
                delete[] decoded;
            } else {
                PC_LOGE("base64 decode site name fail");
            }
        } else {
            (void)ProjectionHttpsReadText(answer, "sitename", site, sizeof(site));
        }
    }
    // The name is stored even when it is empty, so that the name from an earlier answer does not
    // stay behind for the new session.
    std::lock_guard<std::mutex> guard(m->textLock);
    (void)strcpy_s(m->siteName, sizeof(m->siteName), site);
}

// Returns 0 only if the answer is positive and its session id was stored. A refusal leaves its
// reason in errorCode where one is known, and ProjectionHttpsOpenSession returns that code to its
// caller. Apart from the session id, a missing member is replaced by a default or left empty.
uint32_t ReadSessionAnswer(HttpsClientGlbMngr *m, const char *answer)
{
    if (std::strncmp(answer, kSuccessHead, kSuccessHeadLen) != 0) {
        PC_LOGE("so not have succ!");
        return 1u;
    }
    uint32_t id = 0;
    // sscanf returns 1 only if the whole text before the number matched. An exception id without a
    // case of its own, say 7, goes on to the next sscanf: that reads success = 0, stops at
    // "exception" and returns 1. The function then fails without changing errorCode.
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
    // Returns 1 for a plain success and 2 when an error object follows. For an answer starting
    // {"success":0,"error":{"id":5, it stores 5 in errorCode and the test below then ends the
    // function.
    const int n = std::sscanf(answer, "{\"success\":%u,\"error\":{\"id\":%u,", &success, &errorId);
    if (n == 2) {
        m->errorCode.store(errorId);
    }
    if (n < 1 || success == 0u) {
        PC_LOGE("nStatus(%d) value fail!", static_cast<int>(success));
        return 1u;
    }
    // Done once the answer is known to be positive and before the new id is read, so an answer
    // without a sessionID leaves no id from the earlier session. It takes textLock itself and must
    // not be called with that lock held.
    ProjectionHttpsClearIds();
    ReadSiteName(m, answer);

    ProjectionClientTcpGlbMngr *tcp = ProjectionClientGetTcpClientGlbMngr();
    uint32_t v = 0;
    // A failed read leaves v untouched, so each failed read below must set its default. Otherwise
    // v would still hold the number of the member read before.
    if (ProjectionHttpsReadNumber(answer, "useStandEncrypt", &v) != 0u) {
        v = 0u;
    }
    PC_LOGI("useStandEncrypt: %u", v);
    if (tcp != nullptr) {
        tcp->useStandEncrypt.store(v);
    }
    // Counts as 1 when the member is missing, unlike useStandEncrypt, Server-Feature and
    // terminalType, which then count as 0.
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
    // The member is text here and not a number. Only exactly "0" or "1" is taken; anything else,
    // such as "01", as well as a missing or longer value, leaves the default of 1.
    char mode[4] = {0};
    uint32_t aes = 1u;
    if (ProjectionHttpsReadText(answer, "AES-MODE", mode, sizeof(mode)) == 0u && (mode[0] == '0' || mode[0] == '1') &&
        mode[1] == '\0') {
        aes = static_cast<uint32_t>(mode[0] - '0');
    }
    PC_LOGI("AES-MODE: %u", aes);
    m->aesMode.store(aes);

    // The one member that must be present. It is read into a local buffer first so that textLock
    // covers only the copy into the record.
    char sessionId[HTTPS_ID_LEN] = {0};
    if (ProjectionHttpsReadText(answer, "sessionID", sessionId, sizeof(sessionId)) != 0u) {
        PC_LOGE("Get Ssd fail");
        m->errorCode.store(HTTPS_ERR_MISSING_MEMBER);
        return 1u;
    }
    std::lock_guard<std::mutex> guard(m->textLock);
    (void)strcpy_s(m->sessionID, sizeof(m->sessionID), sessionId);
    return 0u;
}

/* ---- Client callbacks (the HTTP client's thread) ---- */

int32_t OnAnswer(uint32_t, uintptr_t, uint32_t event)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        return 1;
    }
    // Counts as failed until a reader stores 0. The early exits below can therefore leave the
    // status alone, and a request that wakes up sees a failure.
    m->nHttpsResponseStatus.store(1u);
    PC_LOGI("Https receive enter, client state : %d, response type : %d", static_cast<int>(m->HttpsStatus.load()),
            static_cast<int>(m->HttpsResponseType.load()));
    uint32_t ret = 1u;
    if (m->pHttpsClient == nullptr || event == VQSP_HTTP_EVT_READ_FAIL) {
        PC_LOGE(m->pHttpsClient == nullptr ? "http client is null" : "Receive the wrong response!");
        // Ends the wait of the request at once. With the type unchanged it would sleep until its
        // time is up, although no usable answer can follow.
        PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    } else {
        auto *copy = new (std::nothrow) uint8_t[HTTPS_ANSWER_LEN]();
        if (copy == nullptr) {
            PC_LOGE("pReceiveBuffer malloc failed");
            ret = HTTPS_RESULT_NO_MEMORY;
        } else {
            // A count of zero or below is passed on as an empty body, which
            // ProjectionHttpsHandleAnswerBytes turns down and reports to the waiting request.
            const int32_t n = m->pHttpsClient->GetBody(copy, HTTPS_ANSWER_LEN);
            ret = ProjectionHttpsHandleAnswerBytes(copy, n > 0 ? static_cast<uint32_t>(n) : 0u);
            /* The answer may hold the session keys. */
            OPENSSL_cleanse(copy, HTTPS_ANSWER_LEN);
            delete[] copy;
        }
    }
    // Cleared after the answer was handled, so a poll tick cannot change the awaited type while
    // the answer is still being sorted by it. The failure paths come here too, or no further poll
    // would be sent on this session.
    g_queryInFlight.store(false);
    PC_LOGI("Https receive leave,response type : %d, response status : %d",
            static_cast<int>(m->HttpsResponseType.load()), static_cast<int>(m->nHttpsResponseStatus.load()));
    return static_cast<int32_t>(ret);
}

// Called when a request has been written. The timers start here and not in the request functions,
// so that their time begins once the request is on its way.
int32_t OnRequestSent(uint32_t, uintptr_t, uint32_t event)
{
    if (event != VQSP_HTTP_EVT_WRITABLE) {
        PC_LOGE("Send data not completed!\n");
        return -1;
    }
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr || m->pHttpsClient == nullptr) {
        PC_LOGE("http client is null");
        return -1;
    }
    // Each request publishes its type before it calls SendRequest, so the type read here tells
    // which request was written.
    const uint32_t type = m->HttpsResponseType.load(std::memory_order_acquire);
    switch (type) {
        case PROJECTION_HTTPS_RESPONSE_SESSIONID:
            PC_LOGI("The packet of request seessionID send success");
            break;
        case PROJECTION_HTTPS_RESPONSE_CERTIFICATE:
            PC_LOGI("The packet of certificate send success");
            if (StartVerifyTimer(m) != 0u) {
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
            if ((type == PROJECTION_HTTPS_RESPONSE_NOPASSWORD || g_queryWaits.load()) && StartAuthTimer(m) != 0u) {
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

int32_t OnClosed(uint32_t, uintptr_t, uint32_t)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m != nullptr) {
        // From now on CommonSetup refuses certificate and query requests, until
        // ProjectionHttpsOpenSession has connected again.
        m->dataHttpConnected.store(0u);
    }
    return 0;
}

}  // namespace

// Copies the hash out under the lock, so the caller does not get a mix of two certificates. When
// nothing is stored it returns false and leaves the buffer as it was.
bool ProjectionClientGetShownCert(uint8_t out[CERT_SHA256_LEN])
{
    std::lock_guard<std::mutex> guard(g_acceptedCertLock);
    if (!g_acceptedCertSet) {
        return false;
    }
    std::memcpy(out, g_acceptedCertSha256, CERT_SHA256_LEN);
    return true;
}

// Returns 1 to go on with the connection and 0 to refuse it. Example for the device session:
// certificate A fails in verify mode 1, is remembered and reported. If the mode is then 0, a
// connect with A is accepted, while one with B is refused and B takes the place of A as the
// remembered one.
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
    // Without a configuration mode 1 applies, in which a certificate that failed verification is
    // refused without being compared with the remembered one.
    const uint32_t verifyMode = cfg != nullptr ? cfg->verifyMode : 1u;
    if (verifyMode != 1u) {
        PC_LOGW(" verifyMode %d ", static_cast<int>(verifyMode));
        HttpsClientGlbMngr *m = g_https.load();
        // A missing client or a missing record counts as the device session, so that the
        // comparison with the remembered certificate also applies when the caller cannot be told
        // apart.
        const bool deviceSession = client == nullptr || m == nullptr || client == m->pHttpsClient;
        if (!deviceSession) {
            return 1u;
        }
        if (IsShownCert(leafSha256)) {
            PC_LOGW("device certificate not verified: accepted as the one the user was shown");
            if (cfg != nullptr) {
                // Replaces the failed result stored above, so that whoever reads the configuration
                // later sees the connection as accepted.
                cfg->VerifyResult = 1u;
            }
            return 1u;
        }
        PC_LOGE("device certificate not verified and not the one the user was shown: refused");
    }
    // Stored before the notification goes out, so ProjectionClientGetShownCert and the next
    // connect already find this certificate when the user answers. A null hash clears the stored
    // one, and the next attempt then matches nothing.
    RememberShownCert(leafSha256);
    (void)ProjectionClientNotifyCertCheckFailed(info);
    return 0u;
}


/* ---- The manager ---- */

HttpsClientGlbMngr *ProjectionClientGetHttpsClientGlbMngr(void)
{
    return g_https.load();
}

// Creates the record and its HTTP client. A second call returns 0 and keeps the existing record.
// When a later step fails, the record stays in place and ProjectionClientHttpsUninit frees it.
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
    // Must come before the status is set, because ProjectionClientSetHttpsStatus finds the record
    // through g_https and would otherwise just log an error.
    g_https.store(m);
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_FREE);
    m->aesMode.store(1u);
    m->pHttpsClient = new (std::nothrow) ProjectionHttpsClient();
    if (m->pHttpsClient == nullptr) {
        PC_LOGE("ctrl httpclient new fail.");
        return 1u;
    }
    // Set before the client is initialised, so the first connection already has its certificate
    // judged by the hook.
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

void ProjectionClientHttpsUninit(void)
{
    std::lock_guard<std::mutex> guard(g_httpsLock);
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("http param is null");
        return;
    }
    // Both timer functions look the record up through g_https, so they must run before the pointer
    // is cleared; afterwards they would return without freeing anything.
    ProjectionHttpsFreeAuthTimer();
    ProjectionHttpsFreeVerifyTimer();
    {
        /* A poll or expiry already running finishes with the record; later ones find none. */
        std::unique_lock<std::shared_mutex> retire = ProjectionClientTimerRetire();
        g_https.store(nullptr);
    }
    // Done after g_https was cleared: a client callback that starts from here on finds no record
    // and returns early. The client is deleted before the record, which holds the pointer to it.
    if (m->pHttpsClient != nullptr) {
        (void)m->pHttpsClient->Uninit();
        delete m->pHttpsClient;
        m->pHttpsClient = nullptr;
    }
    delete m;
}

// Returns 1 when there is no record, no buffer, or the copy into the buffer fails. The lock keeps
// the close from clearing the address during the copy.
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
    // Without a record the result is 0, the value that HttpsStatusName prints as "free", so a
    // caller cannot tell the two apart from this number.
    return m != nullptr ? m->HttpsStatus.load() : 0u;
}

void ProjectionClientSetHttpsStatus(uint32_t status)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("httpGlbMngr is null!");
        return;
    }
    // Old and new value are swapped in one step, so the log shows true transitions even if two
    // threads set the status at the same time.
    const uint32_t old = m->HttpsStatus.exchange(status);
    PC_LOGI("HttpsStatus [%s] -> [%s]", HttpsStatusName(old), HttpsStatusName(status));
}

// Lets code outside set the awaited type. Any change of type ends a running WaitWhileType. The
// status is not touched, so a request ended this way before its answer came still finds 1 there
// and reports a failure.
uint32_t ProjectionHttpsSetResponseType(uint32_t type)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("pstHttpGlbMngr is null!");
        return 1u;
    }
    PublishType(m, type);
    return 0u;
}

void ProjectionHttpsClearIds(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        return;
    }
    // The lock is not recursive, so callers must have released textLock. The close and
    // ReadSessionAnswer both call this outside their own guarded blocks.
    std::lock_guard<std::mutex> guard(m->textLock);
    OPENSSL_cleanse(m->sessionID, sizeof(m->sessionID));
    OPENSSL_cleanse(m->controlID, sizeof(m->controlID));
}

// Does nothing when the timer is already gone, so the several places that end the polling need not
// agree on who comes first. It is also called from the timer's own tick once the queries are used
// up.
void ProjectionHttpsFreeAuthTimer(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->authResultTimer != 0u) {
        PC_LOGI("Free AuthResult timer");
        const int32_t ret = OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->authResultTimer));
        if (ret != 0) {
            PC_LOGE("OsFreeRelTimer AuthResult timer fail: %d", static_cast<int>(ret));
        }
        // Zeroed even if the free failed: the record gives the handle up either way, and
        // StartAuthTimer can create a new timer.
        m->authResultTimer = 0u;
    }
}

// Ends the watch on the certificate request. Called when the certificate answer or a complete
// authentication result has come, and when the session is closed or the record is removed.
void ProjectionHttpsFreeVerifyTimer(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->verifyTimer != 0u) {
        PC_LOGI("OsFreeRelTimer verify timer");
        const int32_t ret = OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->verifyTimer));
        if (ret != 0) {
            PC_LOGE("OsFreeRelTimer verify timer fail: %d", static_cast<int>(ret));
        }
        m->verifyTimer = 0u;
    }
}

bool ProjectionHttpsIsOpsTerminal(uint32_t terminalType)
{
    return terminalType >= HTTPS_OPS_TERMINAL_FIRST && terminalType <= HTTPS_OPS_TERMINAL_LAST;
}

/* ---- Member readers ---- */

bool ProjectionHttpsBase64Decode(const char *text, uint32_t len, uint8_t **out, uint32_t *outLen)
{
    // Base64 text comes in groups of four characters, so an empty text or a length such as 6 is
    // refused before anything is allocated.
    if (text == nullptr || out == nullptr || outLen == nullptr || len == 0u || len % 4u != 0u) {
        return false;
    }
    // Four characters give at most three bytes: 8 characters need 6 bytes, and one more is added.
    // On success the caller owns the buffer and frees it with delete[].
    auto *buf = new (std::nothrow) uint8_t[len / 4u * 3u + 1u]();
    if (buf == nullptr) {
        return false;
    }
    const int n = EVP_DecodeBlock(buf, reinterpret_cast<const unsigned char *>(text), static_cast<int>(len));
    if (n < 0) {
        delete[] buf;
        return false;
    }
    // EVP_DecodeBlock counts padding as decoded zero bytes, so the length must be corrected.
    // "QQ==" gives n = 3 and pad = 2, which leaves the single byte "A".
    const uint32_t pad = (text[len - 1u] == '=' ? 1u : 0u) + (len > 1u && text[len - 2u] == '=' ? 1u : 0u);
    *out = buf;
    *outLen = static_cast<uint32_t>(n) - pad;
    return true;
}

// Finds the first "name": anywhere in the text, at whatever depth, and reads the number after it.
// Quotes and colon are part of the search, so "auth" does not match "authority". On failure *out
// keeps its old value.
uint32_t ProjectionHttpsReadNumber(const char *text, const char *name, uint32_t *out)
{
    if (text == nullptr || name == nullptr || out == nullptr) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    char pattern[HTTPS_ID_LEN + 4u] = {0};
    // A name that does not fit is refused, since a shortened pattern could match a different
    // member.
    if (std::snprintf(pattern, sizeof(pattern), "\"%s\":", name) >= static_cast<int>(sizeof(pattern))) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    const char *value = FindMember(text, pattern);
    if (value == nullptr) {
        PC_LOGE("find pValueBegin failed!");
        return 1u;
    }
    if (!ParseUnsigned(value, out)) {
        PC_LOGE("int value get fail!");
        return 1u;
    }
    return 0u;
}

namespace {

/* Finds the member name in text by the quoting pattern (plain or escaped JSON) and copies its
 * value up to the end character. A name is refused when its pattern needs patternCap bytes or
 * more, so both forms take names of the same greatest length. */
uint32_t ReadMemberText(const char *text, const char *name, char *field, uint32_t size, const char *patternFormat,
                        int patternCap, char end)
{
    if (text == nullptr || name == nullptr || field == nullptr || size == 0u) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    // Cleared before the search, so the field is an empty string when the member is not found or
    // not usable. Callers that ignore the result, as for terminalVer, depend on this.
    std::memset(field, 0, size);
    char pattern[HTTPS_ID_LEN + 12u] = {0};
    if (std::snprintf(pattern, sizeof(pattern), patternFormat, name) >= patternCap) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    const char *value = FindMember(text, pattern);
    if (value == nullptr) {
        PC_LOGE("find header failed");
        return 1u;
    }
    return CopyUntil(value, end, field, size);
}

}  // namespace

uint32_t ProjectionHttpsReadText(const char *text, const char *name, char *field, uint32_t size)
{
    // From "terminalVer":"2.1" this copies 2.1. Numbers without quotes are not found this way and
    // need ProjectionHttpsReadNumber.
    return ReadMemberText(text, name, field, size, "\"%s\":\"", static_cast<int>(HTTPS_ID_LEN + 8u), '"');
}

uint32_t ProjectionHttpsReadEscapedText(const char *text, const char *name, char *field, uint32_t size)
{
    // For JSON that stands inside a JSON string, where each quote has a backslash before it. The
    // value therefore ends at the backslash of its closing quote: \"sitename\":\"Room 4\" gives
    // Room 4.
    return ReadMemberText(text, name, field, size, "\\\"%s\\\":\\\"", static_cast<int>(HTTPS_ID_LEN + 12u), '\\');
}

/* ---- Answers ---- */

uint32_t ProjectionHttpsOnSessionAnswer(const char *answer)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr || answer == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    const uint32_t ret = ReadSessionAnswer(m, answer);
    if (ret != 0u) {
        PC_LOGE("parse response ssd fail: %u", ret);
    }
    m->nHttpsResponseStatus.store(ret == 0u ? 0u : 1u);
    // Set to 1 after a refused answer as well: it says that an answer came, and
    // nHttpsResponseStatus says whether it was good. ProjectionClientCloseHttpConnect sets it to
    // -1.
    m->sessionState.store(1);
    PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    return ret;
}

// Reads the reply to the password request. Whatever it says, the verify timer ends and the
// authentication timer takes over, unless that timer cannot be started, in which case the session
// is closed. Returns 0 only for a positive answer.
uint32_t ProjectionHttpsOnCertificateAnswer(const char *answer)
{
    HttpsClientGlbMngr *m = g_https.load();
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
        // In a positive answer the number in "data" is stored in errorCode, so a value other than
        // 0 there does not by itself mean a failure. nHttpsResponseStatus decides that.
        if (std::sscanf(answer, "{\"success\":%u,\"data\":%u,", &success, &data) == 2) {
            m->errorCode.store(data);
        }
        positive = true;
    } else {
        uint32_t id = 0;
        uint32_t code = 0;
        // A result of 2 is enough, because success and id are what is needed and the code may be
        // missing. The "error" form is tried first, then the "exception" form, and both deliver
        // their id in the same way.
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
        // The pattern includes the opening quote of the first entry, so the parser starts on its
        // digit: "params":["4"] stores a retry count of 4. Without a readable number
        // HTTPS_RETRY_UNKNOWN is stored.
        const char *params = FindMember(answer, "\"params\":[\"");
        if (params != nullptr && ParseUnsigned(params, &retry)) {
            PC_LOGI("params:%u", retry);
        } else {
            retry = HTTPS_RETRY_UNKNOWN;
            PC_LOGE("response fail, but not error params");
        }
        m->retryCount.store(retry);
    }
    ProjectionHttpsFreeVerifyTimer();
    // The timer must exist before the type is published. The caller of the request may query the
    // result as soon as it wakes, and ProjectionHttpsOnAuthAnswer takes an answer without a
    // running timer for a mere session id update.
    if (StartAuthTimer(m) != 0u) {
        PC_LOGE("Create authresult timer failed, close connect. ");
        ProjectionClientPostCloseConnect();
        return 1u;
    }
    PC_LOGI("finish start auth timer");
    PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    return positive ? 0u : 1u;
}

uint32_t ProjectionHttpsOnAuthAnswer(const char *answer, uint32_t len)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr || answer == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    uint32_t ret = 0u;
    // The result was already accepted, so a further answer is reported as good without being read.
    // ProjectionClientAuthSuccess is thus not called a second time for it.
    if (m->HttpsStatus.load() == HTTPS_STATUS_VERIFY) {
        PC_LOGI("current https status is verify. do not need to auth.");
    } else {
        uint32_t auth = 0;
        // No result yet. Nothing is published, so a waiting query keeps waiting, and because
        // OnAnswer clears g_queryInFlight afterwards, the next poll tick can ask again.
        if (ProjectionHttpsReadNumber(answer, "auth", &auth) != 0u) {
            PC_LOGI("response auth result no result");
            return 1u;
        }
        PC_LOGI("auth result(%u)", auth);
        // Without the timer no result is awaited any more, so the answer serves only to bring a
        // new session id. If that member is missing, the old id stays and the answer still counts
        // as good.
        if (!AuthTimerRunning(m)) {
            PC_LOGI("upd ssd!");
            char sessionId[HTTPS_ID_LEN] = {0};
            if (ProjectionHttpsReadText(answer, "newSessionID", sessionId, sizeof(sessionId)) != 0u) {
                PC_LOGE("upd ssd error!");
            } else {
                std::lock_guard<std::mutex> guard(m->textLock);
                (void)strcpy_s(m->sessionID, sizeof(m->sessionID), sessionId);
            }
        } else {
            // Freed before the result is examined, so the polling stops for a refusal as well as
            // for a success.
            ProjectionHttpsFreeAuthTimer();
            uint32_t reason = 0;
            // The member must be present or the answer counts as incomplete and fails; its value
            // is not used any further here.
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
                    // Set before the keys are taken over, so that another answer arriving later
                    // goes through the short path at the top. An answer with "auth":1, "reason":0
                    // and "retrycount":3 stores 3, sets this status and returns what
                    // ProjectionClientAuthSuccess returns.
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
    // Published after the status, so a waiting ProjectionHttpsQueryAuthResult reads the outcome of
    // this answer.
    PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
    return ret;
}

uint32_t ProjectionHttpsHandleAnswerBytes(const uint8_t *body, uint32_t len)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        return 1u;
    }
    if (body == nullptr || len == 0u) {
        PC_LOGE("Receive the wrong response");
        // An empty answer ends the wait of the request. The status is left alone here; the request
        // itself set it to 1 before sending.
        PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
        return 1u;
    }
    /* The answer is read as a text: it must end within the 4096 bytes it may take. */
    if (len > HTTPS_ANSWER_LEN || (len == HTTPS_ANSWER_LEN && std::memchr(body, '\0', len) == nullptr)) {
        PC_LOGE("pReceiveBuffer check failed");
        return 1u;
    }
    // One byte longer than the longest answer, so the text always ends in a NUL, even after a body
    // of full length. The string functions of the readers depend on that.
    char text[HTTPS_ANSWER_LEN + 1u];
    std::memcpy(text, body, len);
    std::memset(text + len, 0, sizeof(text) - len);
    const char *answer = text;
    // The reader is chosen by what is awaited and not by anything in the answer. For this reason
    // the type must be published before a request is sent and must not change while its answer is
    // outstanding.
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
            // 32 is the full length of the text compared. An answer that nobody awaits is not
            // evaluated; this one is just logged.
            if (std::strncmp(answer, "{\"success\":0,\"exception\":{\"id\":0", 32) == 0) {
                PC_LOGE("Receive the server exception message, errcode: 0x%x", HTTPS_ERR_DENY);
            }
            break;
    }
    /* The authentication answer holds the session keys. */
    OPENSSL_cleanse(text, sizeof(text));
    return ret;
}

/* ---- Requests ---- */

uint32_t ProjectionHttpsOpenSession(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || m->pHttpsClient == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return HTTPS_RESULT_FAIL;
    }
    ProjectionHttpsClient *c = m->pHttpsClient;
    // The status must be 0 on entry. A close or a failed connect leaves 1 behind, and the function
    // then returns before it touches the network.
    if (m->nHttpsResponseStatus.load() == 1u) {
        PC_LOGE("HttpsClient stopped");
        return HTTPS_RESULT_FAIL;
    }
    char url[HTTPS_URL_LEN] = {0};
    (void)BuildUrl(m, nullptr, url, sizeof(url));
    // A configured wait of 0 means not set and gives the default, as does a missing configuration.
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
    // The certificate and query requests test this flag in CommonSetup. The session-id request
    // below does not go through CommonSetup, because there is no session id to send yet.
    m->dataHttpConnected.store(1u);

    /* The session-id request. */
    m->nHttpsResponseStatus.store(1u);
    // Cleared so that a code found after the wait belongs to this request and not to an earlier
    // one.
    m->errorCode.store(0u);
    (void)BuildUrl(m, "WEB_RequestSessionID", url, sizeof(url));
    ret = c->SetRequestLine("POST", url, "HTTP/1.1");
    if (ret != 0u) {
        PC_LOGE("Call SetRequestLine return failed: 0x%x", ret);
    } else {
        // Published before the request is sent, because the answer arrives on another thread and
        // may be there before SendRequest returns.
        PublishType(m, PROJECTION_HTTPS_RESPONSE_SESSIONID);
        ret = c->InitDefaultHeader();
        if (ret != 0u) {
            PC_LOGE("Call InitDefaultHeader return faled: 0x%x", ret);
        }
    }
    char userAgent[HTTPS_USER_AGENT_LEN] = {0};
    if (ret == 0u) {
        // terminalType is learned from a session answer and is not reset by the close, so this
        // test uses what an earlier session on the same record reported. "Linux" is announced only
        // for a type in the range and without mouse shape support; otherwise the configured type
        // is used, or "Windows" if none is set.
        const bool ops = ProjectionHttpsIsOpsTerminal(m->terminalType.load()) &&
                         ProjectionClientGetIsSupportMouseShape() == 0u;
        const char *type = ops ? "Linux" : (cfg != nullptr && cfg->acDeviceType[0] != '\0' ? cfg->acDeviceType
                                                                                          : "Windows");
        PC_LOGI("acDeviceType = %s", type);
        const char *version = cfg != nullptr ? cfg->acAirCltVersion : CFG_DEFAULT_VERSION;
        // Type "Windows" and version "1.0" give "Windows/1.0". A text that does not fit is a
        // failure, so no shortened version is announced.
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
    // Sent in this order. Each failure text is used as a format string with the error code as its
    // one argument, so a new entry needs exactly one placeholder for an unsigned number. userAgent
    // must stay alive until the loop is done.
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
        // ret also carries failures from the steps before the loop, so after the first failure no
        // header is set and no request is sent.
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
        // The type is tested and not the time, since the answer may arrive during the last sleep.
        // Taking the type back makes sure that a late answer is no longer read as a session
        // answer.
        if (m->HttpsResponseType.load(std::memory_order_acquire) == PROJECTION_HTTPS_RESPONSE_SESSIONID) {
            PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
            ret = HTTPS_RESULT_FAIL;
        } else if (m->nHttpsResponseStatus.load() == 0u) {
            ret = 0u;
        } else {
            // ReadSessionAnswer leaves the reason here: a busy device gives HTTPS_ERR_BUSY. A
            // refusal without a known reason gives the general failure, so the result cannot be
            // mistaken for success.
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

namespace {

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
        // Checks the room for the escape and its character together, so the text cannot end
        // between the two.
        if (n + (escape ? 2u : 1u) >= size) {
            return false;
        }
        if (escape) {
            body[n++] = '\\';
        }
        body[n++] = *p;
    }
    // sizeof(kTail) includes the NUL. The password a"b takes 13 bytes of head, 4 of escaped text
    // and 3 of tail, 20 in all, so a buffer of 20 is just enough.
    if (n + sizeof(kTail) > size) {
        return false;
    }
    std::memcpy(body + n, kTail, sizeof(kTail));
    return true;
}

}  // namespace

// Sends the password and waits for the reply. 0 means that the password was accepted; the
// authentication result itself is asked for separately with ProjectionHttpsQueryAuthResult. A null
// password is sent as an empty one.
uint32_t ProjectionHttpsRequestCertificate(const char *password)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return HTTPS_RESULT_FAIL;
    }
    m->nHttpsResponseStatus.store(1u);
    if (m->pHttpsClient == nullptr) {
        PC_LOGE("http client is null");
        PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
        return HTTPS_RESULT_NO_CLIENT;
    }
    auto *body = new (std::nothrow) char[HTTPS_BODY_BUF_LEN]();
    if (body == nullptr) {
        PC_LOGE("pSendBody malloc failed");
        return HTTPS_RESULT_NO_MEMORY;
    }
    // Takes the status away from HTTPS_STATUS_VERIFY if an earlier authentication had set it;
    // otherwise ProjectionHttpsOnAuthAnswer would skip the new result as already known.
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_VERIFYING);
    uint32_t ret;
    {
        // Held from the first header to the send, so that a poll query from the timer thread
        // cannot come in between. It is released before the wait, which would otherwise block the
        // polls for its whole length.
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
                PublishType(m, PROJECTION_HTTPS_RESPONSE_CERTIFICATE);
                // Reset before the send. Afterwards the answer may already have stored its count,
                // which this line would then overwrite.
                m->retryCount.store(HTTPS_RETRY_UNKNOWN);
                PC_LOGI("[HTTP][CLIENT]--->[SRV]: Request authentication");
                ret = m->pHttpsClient->SendRequest(reinterpret_cast<const uint8_t *>(body), bodyLen);
                if (ret != 0u) {
                    PC_LOGE("send request Certificate body. nRtn: %u", ret);
                    PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
                    ret = HTTPS_RESULT_FAIL;
                }
            }
        }
    }
    // The body holds the password in plain text, so it is wiped before it is freed. The paths
    // after the allocation, good or bad, all lead through here.
    OPENSSL_cleanse(body, HTTPS_BODY_BUF_LEN);
    delete[] body;
    if (ret != 0u) {
        PC_LOGE("failed to send the request, ulRet:%u", ret);
        return ret;
    }
    const uint32_t sumTime = WaitWhileType(m, PROJECTION_HTTPS_RESPONSE_CERTIFICATE, HTTPS_ANSWER_WAIT_MS);
    // Unlike the session request, the type stays as it is. An answer that comes later is still
    // read as the certificate answer, and the verify timer closes the session if none comes.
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

// With waitMs = 0 it sends a poll query and returns without its result. With any other value it
// waits up to that time for an answer, whether to its own query or to one already outstanding.
uint32_t ProjectionHttpsQueryAuthResult(uint32_t waitMs)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return HTTPS_RESULT_FAIL;
    }
    {
        std::lock_guard<std::mutex> guard(g_requestLock);
        // Tested under g_requestLock, so two callers cannot both find the session free and both
        // send.
        if (g_queryInFlight.load()) {
            /* One query at a time on the session: a poll tick is skipped, a waiting query waits
             * for the answer of the outstanding one. */
            if (waitMs == 0u) {
                PC_LOGI("a query is outstanding, this poll is skipped");
                return 0u;
            }
        } else {
            // Set only when a query is really sent. Storing it while joining an outstanding query
            // could overwrite the good status its answer has just written.
            m->nHttpsResponseStatus.store(1u);
            if (m->pHttpsClient == nullptr) {
                PC_LOGE("http client is null");
                PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
                return HTTPS_RESULT_NO_CLIENT;
            }
            uint32_t ret = CommonSetup(m, "WEB_QueryAuthResult");
            if (ret != 0u) {
                PC_LOGE("set request param return failed. ret: 0x%x", ret);
                return ret;
            }
            PublishType(m, PROJECTION_HTTPS_RESPONSE_AUTHRESULT);
            PC_LOGI("[HTTP][CLIENT]--->[SRV]: querying the authentication result");
            // Both flags are set before the send, because OnRequestSent and OnAnswer run on
            // another thread and may read or clear them before SendRequest returns.
            g_queryInFlight.store(true);
            g_queryWaits.store(waitMs != 0u);
            ret = m->pHttpsClient->SendRequest(nullptr, 0u);
            if (ret != 0u) {
                // No answer will come for a query that was not sent, so the flag must be taken
                // back here.
                g_queryInFlight.store(false);
                PC_LOGE("http send failed: 0x%x", ret);
                PublishType(m, PROJECTION_HTTPS_RESPONSE_NONE);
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
    // After a timeout the type and the in-flight flag stay set. A late answer is then still
    // handled as an authentication result, and the polls hold back until it has come.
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

// Ends the session but keeps the record and its client for the next one. The timers go first, so
// that no tick starts a query on the session being destroyed.
uint32_t ProjectionClientCloseHttpConnect(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    if (m == nullptr) {
        PC_LOGE("get http param fail");
        return 1u;
    }
    ProjectionHttpsFreeAuthTimer();
    ProjectionHttpsFreeVerifyTimer();
    if (m->pHttpsClient != nullptr) {
        m->pHttpsClient->DestroySession();
        m->nHttpsResponseStatus.store(1u);
        PC_LOGI("Close http client success");
    }
    // An answer still outstanding belongs to the destroyed session. If the flag stayed set, the
    // polls of the next session would be skipped.
    g_queryInFlight.store(false);
    // Read before the block below clears it; localRtpPortInUse keeps the number afterwards.
    const uint32_t port = m->localRtpPort;
    m->localRtpPortInUse.store(static_cast<int32_t>(port));
    PC_LOGI("port %u in use", port);
    {
        // Address and ports are cleared in one step under the lock that BuildUrl uses to read
        // them.
        std::lock_guard<std::mutex> guard(m->textLock);
        m->ctrlPort = 0u;
        m->httpsPort = 0u;
        m->remoteRtpPort = 0u;
        m->localRtpPort = 0u;
        std::memset(&m->connectAddr, 0, sizeof(m->connectAddr));
    }
    // Called after the block above has released textLock, since it takes the same lock.
    ProjectionHttpsClearIds();
    m->dataHttpConnected.store(0u);
    m->retryCount.store(0u);
    m->errorCode.store(0u);
    m->castPort = 0u;
    m->sessionState.store(-1);
    return 0u;
}

/* ---- Timers' work ---- */

void ProjectionHttpsSeamVerifyExpiry(void)
{
    // Held until the work is done. ProjectionClientHttpsUninit takes the exclusive side before it
    // clears g_https, so the record cannot be deleted under a running expiry.
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    PC_LOGE("verify overtime.");
    ProjectionClientPostCloseConnect();
    (void)ProjectionClientNotifyErrorStatus(1u);
    ResetWfd();
}

void ProjectionHttpsSeamAuthTick(void)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    HttpsClientGlbMngr *m = g_https.load();
    // The timer may have been freed by an answer or a close after this tick was already on its
    // way; such a tick has nothing left to do.
    if (m == nullptr || !AuthTimerRunning(m)) {
        return;
    }
    if (g_authQueries.load() < HTTPS_AUTH_QUERY_LIMIT) {
        if (g_queryInFlight.load()) {
            return;  /* the outstanding query's answer comes first; this tick does not count */
        }
        // Counted before the send, so queries that cannot be sent use up the limit too and the
        // polling ends even on a broken session. With a limit of 3, three ticks would send a query
        // and the next one would give up.
        g_authQueries.fetch_add(1u);
        (void)ProjectionHttpsQueryAuthResult(0u);
        return;
    }
    ProjectionHttpsFreeAuthTimer();
    ProjectionClientPostCloseConnect();
    PC_LOGE("auth timer out proc");
    ProjectionClientTcpGlbMngr *tcp = ProjectionClientGetTcpClientGlbMngr();
    // A nonzero reconnectByCodeNotify suppresses the error notice and the ResetWfd call for this
    // one time. It is cleared below, so the next time the queries run out the user is told again.
    if (tcp == nullptr || tcp->reconnectByCodeNotify.load() == 0u) {
        (void)ProjectionClientNotifyErrorStatus(16u);
        ResetWfd();
    }
    if (tcp != nullptr) {
        tcp->reconnectByCodeNotify.store(0u);
    }
}

void ProjectionHttpsSeamHoldTimers(bool hold)
{
    // Applies to timers started from now on: one that is already running goes on, and one created
    // while held is not started by clearing the flag.
    g_holdTimers.store(hold);
}

bool ProjectionHttpsSeamAuthTimerExists(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    return m != nullptr && AuthTimerRunning(m);
}

bool ProjectionHttpsSeamVerifyTimerExists(void)
{
    HttpsClientGlbMngr *m = g_https.load();
    std::lock_guard<std::mutex> guard(g_timerLock);
    return m != nullptr && m->verifyTimer != 0u;
}

void ProjectionHttpsSeamForgetShownCert(void)
{
    // Afterwards no certificate counts as shown, so a device session whose certificate fails
    // verification is refused again until a new refusal has been remembered.
    RememberShownCert(nullptr);
}

bool ProjectionHttpsSeamQueryInFlight(void)
{
    return g_queryInFlight.load();
}

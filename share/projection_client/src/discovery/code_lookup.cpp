/*
 * Projection codes: turning a code into device addresses, locally or through the lookup server,
 * for a discover request (task "dpCltProc", event 2 or 0) or a resolve call (the application's
 * thread, event 307). Discover and resolve share the lookup record and client, so one lookup runs
 * at a time; the answer callback writes the record on the client's thread under the record lock.
 */
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "code_lookup.h"
#include "code_lookup_client.h"
#include "session_links.h"
#include "vyra_encrypt.h"

namespace {

// The wait counts the pauses it asked for, not clock time: 6000 / 5 gives at most 1200 pauses, so
// the real wait can run somewhat longer than 6 seconds.
constexpr uint32_t kAnswerPollMs = 5u;
constexpr uint32_t kAnswerWaitMs = 6000u;
constexpr uint32_t kAnswerBufLen = 4096u;
constexpr uint32_t kUniCodeAddrMax = 22u;
constexpr uint32_t kHttpUnauthorised = 401u;
constexpr uint32_t kHttpLocked = 423u;
constexpr uint32_t kHttpOk = 200u;
// Must stay non-zero: a request that ends without the callback having stored an outcome then
// counts as failed, because only 0 means a parsed answer.
constexpr uint32_t kNoAnswer = 0xFFFFFFFFu;
constexpr uint32_t kMaskLen = 160u;

/* Lives for the process; reachable only between the lookup client's set-up and its end. */
CodeMatchGlbMngr g_mngr;
// Written under lookupLock but read without it by several entry points, hence atomic. It is set
// only once the client exists.
std::atomic<bool> g_ready{false};
/* How the last answer ended (0 parsed; otherwise why not), written by the client's thread. */
std::atomic<uint32_t> g_answerResult{kNoAnswer};
/* Whether a request still waits for its answer (guarded by g_mngr.recordLock): an answer that
 * comes after its wait ended belongs to no request and never reaches the record. */
bool g_awaitingAnswer = false;

std::atomic<ProjectionLocalAddrFunc> g_localAddrs{nullptr};
std::atomic<ProjectionClientSleepFunc> g_poll{nullptr};

// The whole pause goes into the nanosecond field, which must stay below one second, so ms has to
// be under 1000; 5 ms gives 5000000. A sleep cut short by a signal is not resumed, and the caller
// still counts it in full.
void PollPause(uint32_t ms)
{
    ProjectionClientSleepFunc fn = g_poll.load();
    if (fn != nullptr) {
        fn(ms);
    } else {
        struct timespec ts {0, static_cast<long>(ms) * 1000000L};
        (void)nanosleep(&ts, nullptr);
    }
}

// Replaces the record without looking at g_awaitingAnswer. It is meant for records made on the
// calling side; the answer callback has to go through StoreAnswer.
void StoreResult(const DiscoverResult &rec)
{
    std::lock_guard<std::mutex> guard(g_mngr.recordLock);
    g_mngr.result = rec;
}

/* Puts an answer's record (or a cleared one) in place, only for a request still waiting. */
bool StoreAnswer(const DiscoverResult *rec)
{
    // The flag is tested and the record written under one hold of the lock, so EndWait cannot
    // close the wait between the two and then find a late answer in the record.
    std::lock_guard<std::mutex> guard(g_mngr.recordLock);
    if (!g_awaitingAnswer) {
        return false;
    }
    if (rec != nullptr) {
        g_mngr.result = *rec;
    } else {
        OPENSSL_cleanse(&g_mngr.result, sizeof(g_mngr.result));
    }
    return true;
}

/* Ends the wait; a wait that ran out leaves no record behind. */
void EndWait(bool timedOut)
{
    // Taking the lock orders this against StoreAnswer. An answer stored just after the last poll
    // is wiped here on a timeout; one that arrives later finds the flag down and is dropped.
    // Without a timeout the record stays for LoadResult to copy.
    std::lock_guard<std::mutex> guard(g_mngr.recordLock);
    g_awaitingAnswer = false;
    if (timedOut) {
        OPENSSL_cleanse(&g_mngr.result, sizeof(g_mngr.result));
    }
}

void ClearResult()
{
    std::lock_guard<std::mutex> guard(g_mngr.recordLock);
    OPENSSL_cleanse(&g_mngr.result, sizeof(g_mngr.result));
}

DiscoverResult LoadResult()
{
    // The copy to the caller is made before the guard is released, so it can't mix fields of two
    // records.
    std::lock_guard<std::mutex> guard(g_mngr.recordLock);
    return g_mngr.result;
}

// Needs a terminated, non-null text. When masking fails nothing is logged, so the plain code never
// falls through to the log.
void LogMaskedCode(const char *code)
{
    char masked[kMaskLen] = {0};
    if (ProjectionClientMaskCodeForLog(code, static_cast<uint32_t>(std::strlen(code)), masked, sizeof(masked)) == 0u) {
        PC_LOGI("User input code[%s]", masked);
    }
}

void LogCandidates(const DiscoverResult &rec)
{
    PC_LOGI("projection code addrnum[%u]", rec.addrNum);
    // The second bound keeps the loop inside the array even if addrNum holds a larger number.
    for (uint32_t i = 0; i < rec.addrNum && i < DISCOVER_ADDR_NUM; ++i) {
        char masked[kMaskLen] = {0};
        // A field with no terminator gives exactly DISCOVER_ADDR_LEN, and the test below skips it
        // along with empty entries.
        uint32_t len = static_cast<uint32_t>(strnlen(rec.addr[i], DISCOVER_ADDR_LEN));
        if (len != 0u && len < DISCOVER_ADDR_LEN &&
            ProjectionClientMaskAddressForLog(rec.addr[i], len, masked, sizeof(masked)) == 0u) {
            PC_LOGI("App searched [%s]", masked);
        }
    }
}

/* The request body with both texts terminated within their fields. */
bool ReadDiscoverBody(const uint8_t *body, uint32_t len, ProjectionDiscoverBody &req)
{
    // A longer body is accepted and its extra bytes are ignored; only one shorter than the
    // structure is refused.
    if (body == nullptr || len < sizeof(ProjectionDiscoverBody)) {
        return false;
    }
    // Copying avoids any demand on the alignment of body, and lets the terminators be written
    // without touching the caller's bytes.
    std::memcpy(&req, body, sizeof(req));
    req.code[sizeof(req.code) - 1u] = '\0';
    req.host[sizeof(req.host) - 1u] = '\0';
    return true;
}

/* ---- the lookup server ---- */

uint32_t EuaConnect(const char *host, uint32_t port)
{
    // On success the session stays open and the caller must end it with EuaClose. On every failure
    // nothing is left open, so EuaClose must not follow.
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("config is nullptr");
        return CODE_LOOKUP_NO_CONFIG;
    }
    char url[CORVALINK_HOST_LEN + 16u];
    int n = std::snprintf(url, sizeof(url), "https://%s:%u", host, port);
    // snprintf returns the length the full text would have had, so a value of at least the buffer
    // size means the address was cut.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(url)) {
        PC_LOGE("failed ret:[%d]", n);
        return CODE_LOOKUP_FAIL;
    }
    uint32_t verify = cfg->verifyMode == 1u ? 1u : 0u;
    if (verify != 0u) {
        PC_LOGE("verify server");
    } else {
        PC_LOGE("do not verify server");
    }
    uint32_t ret = EuaClientCreateSession(g_mngr.client, verify, cfg->caDir);
    if (ret != 0u) {
        PC_LOGE("Create Client Session fail: %u", ret);
        return CODE_LOOKUP_CREATE_FAIL;
    }
    ret = EuaClientConnect(g_mngr.client, url, cfg->httpsConnectWaitMs);
    if (ret != 0u) {
        PC_LOGE("Http connect fail: %u", ret);
        // EuaLookup returns at once when connecting fails and never reaches EuaClose, so the
        // session made above has to be ended here.
        EuaClientDestroySession(g_mngr.client);
        return CODE_LOOKUP_FAIL;
    }
    return CODE_LOOKUP_OK;
}

// The typed code itself is the credential: code 12345678 is encoded as MTIzNDU2Nzg= and sent after
// the word Basic. Both the encoded text and the assembled value are wiped, since Base64 can be
// turned straight back into the code.
uint32_t EuaSetAuthorization(const char *code)
{
    char *b64 = nullptr;
    uint32_t n = VYRA_BASE64Encode(reinterpret_cast<const unsigned char *>(code),
                                   static_cast<uint32_t>(std::strlen(code)), &b64);
    if (n == 0u || b64 == nullptr) {
        PC_LOGE("Call InitDefaultHeader return failed. ulRet:%u", CODE_LOOKUP_FAIL);
        return CODE_LOOKUP_CREATE_FAIL;
    }
    std::string value = std::string(" Basic ") + b64;
    // The wipe has to come before the free, while the buffer still belongs to this function.
    OPENSSL_cleanse(b64, n);
    VYRA_BASE64Free(reinterpret_cast<void **>(&b64));
    uint32_t ret = EuaClientSetHeader(g_mngr.client, "Authorization", value.c_str());
    OPENSSL_cleanse(&value[0], value.size());
    if (ret != 0u) {
        PC_LOGE("Call InitDefaultHeader return failed. ulRet:%u", ret);
        return CODE_LOOKUP_CREATE_FAIL;
    }
    return CODE_LOOKUP_OK;
}

/* The GET and its answer: 0, 3 (401), 14 (423), 26 (no answer in time), 8 or 1 (not sent, or no
 * usable answer), or another HTTP status as it came. */
uint32_t EuaRequest(const char *code, const char *host, uint32_t port)
{
    char local[1][CORVALINK_ADDR_TEXT_LEN] = {};
    // Having no local address does not stop the lookup: the request goes out with an empty
    // IPAddress.
    if (ProjectionClientCodeLocalAddrs(local, 1u) == 0u) {
        local[0][0] = '\0';
    }
    // Cuts the text to at most 22 characters before it is hashed, so UniCode and IPAddress are
    // built from the same text.
    local[0][kUniCodeAddrMax] = '\0';
    uint32_t uniCode = ProjectionClientApHash(local[0]);
    char url[CORVALINK_HOST_LEN + 160u];
    int n = std::snprintf(url, sizeof(url),
                          "https://%s:%u/eua/wireless-projection-code/getterminalinfo?UniCode=%u&IPAddress=%s", host,
                          port, uniCode, local[0]);
    // An address that did not fit is folded into the same failure path as a refused request line;
    // both return 8.
    uint32_t ret = (n <= 0 || static_cast<size_t>(n) >= sizeof(url))
                       ? CODE_LOOKUP_FAIL
                       : EuaClientSetRequestLine(g_mngr.client, "GET", url, "HTTP/1.1");
    if (ret != 0u) {
        PC_LOGE("Call SetRequestLine return failed. ulRet: 0x%x", ret);
        return CODE_LOOKUP_CREATE_FAIL;
    }
    ret = EuaSetAuthorization(code);
    if (ret != 0u) {
        return ret;
    }
    // The outcome is reset and the wait opened before sending, because the answer callback runs on
    // the client's thread and may finish before EuaClientSend returns. Doing either afterwards
    // could erase a result or drop a valid answer.
    g_answerResult.store(kNoAnswer);
    {
        std::lock_guard<std::mutex> guard(g_mngr.recordLock);
        g_awaitingAnswer = true;
    }
    ret = EuaClientSend(g_mngr.client);
    if (ret != 0u) {
        // The record needs no wipe here: both the discover and the resolve path clear it before
        // the lookup starts.
        EndWait(false);
        PC_LOGE("http send failed: 0x%x", ret);
        return CODE_LOOKUP_FAIL;
    }
    PC_LOGI("Begin wait http receive");
    uint32_t waited = 0;
    // Completion is tested before the time limit, so an answer that arrives during the last pause
    // is still accepted: after 1200 pauses there is one more test, and only then the timeout.
    while (EuaClientDone(g_mngr.client) == 0u) {
        if (waited >= kAnswerWaitMs) {
            EndWait(true);
            PC_LOGE("search projection code timeout !");
            return CODE_LOOKUP_TIMEOUT;
        }
        PollPause(kAnswerPollMs);
        waited += kAnswerPollMs;
    }
    // The callback stores the record before it marks the answer done, so closing the wait here
    // cannot lose it.
    EndWait(false);
    // 401 and 423 are judged before the parse outcome, so a refusal with an empty or unreadable
    // body still returns 3 or 14 instead of the general failure 1.
    auto status = static_cast<uint32_t>(EuaClientStatus(g_mngr.client));
    if (status == kHttpUnauthorised) {
        return CODE_LOOKUP_AUTH;
    }
    if (status == kHttpLocked) {
        return CODE_LOOKUP_LOCKED;
    }
    /* Done without a parsed answer (receive failure, error event, unusable body): no result. */
    if (g_answerResult.load() != 0u) {
        return CODE_LOOKUP_FAIL;
    }
    // Reached only with a parsed answer. A status such as 500 is returned as the number 500 and
    // left to ProjectionClientEuaMapOutcome.
    return status == kHttpOk ? CODE_LOOKUP_OK : status;
}

// A failed disconnect is only logged; the session is destroyed either way.
void EuaClose(void)
{
    uint32_t ret = EuaClientDisconnect(g_mngr.client);
    if (ret != 0u) {
        PC_LOGE("Normal Http disconnect fail: %u", ret);
    }
    /* Stops the session and ends its TLS settings: the next lookup makes a session of its own. */
    EuaClientDestroySession(g_mngr.client);
}

/* One lookup: the outcome and the record it left. connectRet is set when no connection came up. */
EuaOutcome EuaLookup(const ProjectionDiscoverBody &req, DiscoverResult &rec, uint32_t &connectRet)
{
    // The caller must hold lookupLock for the whole call, as the client and the record are shared.
    // When connecting fails, rec is left as the caller passed it.
    connectRet = EuaConnect(req.host, req.port);
    if (connectRet != 0u) {
        PC_LOGE("http connect fail: %u", connectRet);
        return {connectRet, 0u};
    }
    uint32_t ret = EuaRequest(req.code, req.host, req.port);
    // The record is copied whatever the request returned, because its result field carries the
    // server's own code, which the mapping needs beside the request's result.
    rec = LoadResult();
    EuaOutcome out = ProjectionClientEuaMapOutcome(ret, rec.result);
    PC_LOGI("SearchProjectionCode ret:%u, status:%u", ret, out.status);
    EuaClose();
    return out;
}

// Tells three endings apart: no connection gives an error event without a record, an accepted code
// gives the discover event, and any other ending gives an error event with the mapped status and
// the record.
void EuaSearch(const ProjectionDiscoverBody &req)
{
    DiscoverResult rec{};
    uint32_t connectRet = 0;
    EuaOutcome out = EuaLookup(req, rec, connectRet);
    if (connectRet != 0u) {
        (void)ProjectionClientNotifyDiscoverResult(0u, nullptr, CORVALINK_ON_ERROR_NOTIFY);
    } else if (out.result == CODE_LOOKUP_OK) {
        (void)ProjectionClientNotifyDiscoverResult(0u, &rec, CORVALINK_ON_DISCOVER_RESULT);
    } else {
        (void)ProjectionClientNotifyDiscoverResult(out.status, &rec, CORVALINK_ON_ERROR_NOTIFY);
    }
    OPENSSL_cleanse(&rec, sizeof(rec));
}

// Expects out to be cleared already. The same code goes to the caller both as the return value and
// in out.result, and an event is sent on either path.
uint32_t EuaResolve(const ProjectionDiscoverBody &req, DiscoverResult &out)
{
    DiscoverResult rec{};
    uint32_t connectRet = 0;
    EuaOutcome outcome = EuaLookup(req, rec, connectRet);
    if (connectRet != 0u) {
        out.result = connectRet;
        (void)ProjectionClientNotifyDiscoverResult(0u, &out, CORVALINK_ON_RESOLVE_RESULT);
        return connectRet;
    }
    // Fields are copied one by one because rec.result is the server's code, while out.result must
    // carry the mapped outcome.
    std::memcpy(out.key, rec.key, sizeof(out.key));
    out.addrNum = rec.addrNum;
    std::memcpy(out.addr, rec.addr, sizeof(out.addr));
    out.result = outcome.result;
    OPENSSL_cleanse(&rec, sizeof(rec));
    (void)ProjectionClientNotifyDiscoverResult(outcome.status, &out, CORVALINK_ON_RESOLVE_RESULT);
    return outcome.result;
}

/* The client's answer handler (the client's thread). Every ending marks the answer done, so the
 * waiter never waits out its time for an answer that already came. */
uint32_t EuaRecvCallback(uint32_t event)
{
    // Runs while the requesting thread polls under lookupLock, so it must never take that lock;
    // the record lock is enough.
    EuaClient *client = g_mngr.client;
    if (event == EUA_EVENT_RECV_FAILED) {
        PC_LOGE("Receive the wrong response!");
        g_answerResult.store(CODE_LOOKUP_RECV_FAIL);
        EuaClientSetDone(client);
        return CODE_LOOKUP_RECV_FAIL;
    }
    auto *buf = new (std::nothrow) char[kAnswerBufLen]();
    if (buf == nullptr) {
        PC_LOGE("pReceiveBuffer malloc failed");
        g_answerResult.store(CODE_LOOKUP_NOMEM);
        EuaClientSetDone(client);
        return CODE_LOOKUP_NOMEM;
    }
    int32_t n = EuaClientGetBody(client, buf, kAnswerBufLen);
    uint32_t ret = CODE_LOOKUP_OK;
    DiscoverResult rec{};
    // With no body StoreAnswer is skipped, and the record stays as it was cleared before the
    // request.
    if (n <= 0) {
        PC_LOGE("Receive the wrong response");
        ret = CODE_LOOKUP_FAIL;
    } else {
        // The parser reads the body and the end of text after it (the buffer was zeroed): a body
        // that fills the whole buffer has none and is refused.
        const auto textLen = static_cast<uint32_t>(n) < kAnswerBufLen ? static_cast<uint32_t>(n) + 1u : kAnswerBufLen;
        // A 100-byte body is passed with length 101, the last byte being the zero. A 4096-byte
        // body is passed with 4096 and so has no terminator within its length.
        ret = ProjectionClientEuaParseAnswer(buf, textLen, &rec);
        if (ret != CODE_LOOKUP_OK) {
            PC_LOGE("parse search projection code result fail: %u", ret);
        }
        // A failed parse passes null, which clears the record instead of leaving a partly filled
        // one.
        if (!StoreAnswer(ret == CODE_LOOKUP_OK ? &rec : nullptr)) {
            PC_LOGW("lookup answer came after its wait ended, dropped");
        }
    }
    OPENSSL_cleanse(&rec, sizeof(rec));
    OPENSSL_cleanse(buf, kAnswerBufLen);
    delete[] buf;
    // The outcome must be stored before the answer is marked done: the waiter reads it as soon as
    // it sees the mark, and would otherwise find kNoAnswer and report a failure.
    g_answerResult.store(ret);
    EuaClientSetDone(client);
    return ret;
}

}  // namespace

// req must not be null. When false is returned it has not been written.
bool ProjectionClientReadDiscoverBody(const uint8_t *body, uint32_t len, ProjectionDiscoverBody *req)
{
    return ReadDiscoverBody(body, len, *req);
}

/* ---- set-up ---- */

uint32_t ProjectionClientEuaInit(void)
{
    // May be called again: an existing client is kept and only the record is cleared. On failure
    // g_ready stays false, so entry points go on refusing.
    std::lock_guard<std::mutex> guard(g_mngr.lookupLock);
    if (g_mngr.client == nullptr) {
        g_mngr.client = EuaClientNew(EuaRecvCallback);
        if (g_mngr.client == nullptr) {
            PC_LOGE("ctrl httpclient new fail.");
            return CODE_LOOKUP_FAIL;
        }
    }
    ClearResult();
    g_ready.store(true);
    return CODE_LOOKUP_OK;
}

void ProjectionClientEuaUninit(void)
{
    // Waits for a running lookup to finish, so the client is not deleted while a request uses it.
    // This can take as long as that lookup's connect and answer waits.
    std::lock_guard<std::mutex> guard(g_mngr.lookupLock);
    g_ready.store(false);
    EuaClientDelete(g_mngr.client);
    g_mngr.client = nullptr;
}

CodeMatchGlbMngr *ProjectionClientGetCodeMatchGlbMngr(void)
{
    // The object is static, so the pointer itself stays valid, but client becomes null after the
    // end of use, and result may only be touched under recordLock.
    return g_ready.load() ? &g_mngr : nullptr;
}

uint32_t ProjectionClientCopyCodeMatchResult(DiscoverResult *out)
{
    if (out == nullptr || !g_ready.load()) {
        return CODE_LOOKUP_FAIL;
    }
    *out = LoadResult();
    return CODE_LOOKUP_OK;
}

uint32_t ProjectionClientCodeMatchAddresses(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t max, uint32_t *count)
{
    DiscoverResult rec;
    if (out == nullptr || count == nullptr || ProjectionClientCopyCodeMatchResult(&rec) != CODE_LOOKUP_OK) {
        return 1u;
    }
    // The count is bounded by the caller's room and by the record's array: 3 addresses with max 2
    // gives 2. Zero addresses is a success with a count of 0.
    uint32_t n = rec.addrNum < max ? rec.addrNum : max;
    n = n < DISCOVER_ADDR_NUM ? n : DISCOVER_ADDR_NUM;
    for (uint32_t i = 0; i < n; ++i) {
        static_assert(DISCOVER_ADDR_LEN <= CORVALINK_ADDR_TEXT_LEN, "address text fits");
        // Only DISCOVER_ADDR_LEN bytes of each output row are written; any bytes beyond that keep
        // their old content.
        std::memcpy(out[i], rec.addr[i], DISCOVER_ADDR_LEN);
        out[i][DISCOVER_ADDR_LEN - 1u] = '\0';
    }
    *count = n;
    return 0u;
}

uint32_t ProjectionClientCodeLocalAddrs(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count)
{
    ProjectionLocalAddrFunc fn = g_localAddrs.load();
    return fn != nullptr ? fn(out, count) : NetworkGetLocalAddresses(out, count);
}

/* ---- discover, resolve and the device's own code ---- */

uint32_t ProjectionClientDecodeCode(const char *code)
{
    // Decodes into a local record first, so a refused code leaves the shared record unchanged.
    // Before set-up the result code is still returned, but nothing is stored.
    DiscoverResult rec{};
    uint32_t ret = ProjectionClientDecodeCodeInto(code, &rec);
    if (ret == CODE_LOOKUP_OK && g_ready.load()) {
        StoreResult(rec);
    }
    return ret;
}

// Returns 0 on every path; failures are reported only through the error event.
uint32_t ProjectionClientCodeDiscover(uint32_t id, const uint8_t *body, uint32_t len)
{
    (void)id;
    if (!g_ready.load()) {
        PC_LOGE("codeMatchGlbMngr is null.");
        (void)ProjectionClientNotifyDiscoverResult(0u, nullptr, CORVALINK_ON_ERROR_NOTIFY);
        return 0u;
    }
    std::lock_guard<std::mutex> lookup(g_mngr.lookupLock);
    // Cleared before the body is checked, so even a refused request leaves no addresses from an
    // earlier one.
    ClearResult();
    ProjectionDiscoverBody req;
    if (!ReadDiscoverBody(body, len, req)) {
        PC_LOGE("invalid input");
        (void)ProjectionClientNotifyDiscoverResult(0u, nullptr, CORVALINK_ON_ERROR_NOTIFY);
        return 0u;
    }
    // The host decides the route: with one the server is asked, without one the code is decoded on
    // this computer and no connection is made.
    if (req.host[0] != '\0') {
        EuaSearch(req);
        return 0u;
    }
    LogMaskedCode(req.code);
    DiscoverResult rec{};
    uint32_t ret = ProjectionClientDecodeCodeInto(req.code, &rec);
    if (ret != CODE_LOOKUP_OK) {
        // A format refusal (28) is reported as status 15; a missing local address (1) is reported
        // as status 0.
        PC_LOGE("parse local code fail[%u]", ret);
        (void)ProjectionClientNotifyDiscoverResult(ret == CODE_LOOKUP_FORMAT ? CODE_LOOKUP_DISCOVER_FORMAT : 0u,
                                                   nullptr, CORVALINK_ON_ERROR_NOTIFY);
        return 0u;
    }
    // Stored before the Wi-Fi Direct check, because ProjectionClientAddP2pAddress later appends
    // the peer's address to this record and sends the combined list.
    StoreResult(rec);
    /* A nearby Wi-Fi Direct device announcing this code pairs first and reports on its own. */
    if (ProjectionClientWfdFindDeviceByCode(rec.addr[0], req.code)) {
        return 0u;
    }
    LogCandidates(rec);
    (void)ProjectionClientNotifyDiscoverResult(0u, &rec, CORVALINK_ON_DISCOVER_RESULT);
    return 0u;
}

uint32_t ProjectionClientDiscoverProc(uint32_t id, const uint8_t *body, uint32_t len)
{
    return ProjectionClientCodeDiscover(id, body, len);
}

uint32_t ProjectionClientCodeResolveIP(const char *code, const char *host, uint32_t port)
{
    // The record is dropped on return, so callers of this form get the addresses through the
    // resolve event only.
    DiscoverResult out{};
    return ProjectionClientCodeResolveInto(code, host, port, &out);
}

// result must not be null. It is cleared first, so it is defined on every return. A null code is
// the one failure that sends no event.
uint32_t ProjectionClientCodeResolveInto(const char *code, const char *host, uint32_t port, DiscoverResult *result)
{
    DiscoverResult &out = *result;
    out = DiscoverResult{};
    if (code == nullptr) {
        PC_LOGE("inputProjectionCode is null.");
        return CODE_LOOKUP_FAIL;
    }
    if (host != nullptr && host[0] != '\0') {
        ProjectionDiscoverBody req{};
        // snprintf cuts a text that is too long for its field and always terminates it.
        std::snprintf(req.code, sizeof(req.code), "%s", code);
        std::snprintf(req.host, sizeof(req.host), "%s", host);
        req.port = port;
        std::lock_guard<std::mutex> lookup(g_mngr.lookupLock);
        // Checked only after the lock is held, since the client may have been deleted while this
        // call waited for it.
        if (!g_ready.load() || g_mngr.client == nullptr) {
            PC_LOGE("codeMatchGlbMngr is null.");
            out.result = CODE_LOOKUP_FAIL;
            (void)ProjectionClientNotifyDiscoverResult(0u, &out, CORVALINK_ON_RESOLVE_RESULT);
            return CODE_LOOKUP_FAIL;
        }
        ClearResult();
        uint32_t ret = EuaResolve(req, out);
        OPENSSL_cleanse(&req, sizeof(req));
        return ret;
    }
    // Only lengths 6 and 8 are decoded; a 7-character code returns 1 without an attempt. This
    // local route uses neither the shared record nor lookupLock, so it also works before set-up
    // and beside a running lookup.
    size_t len = strnlen(code, CORVALINK_CODE_LEN);
    uint32_t ret = (len == CODE_SHORT_LEN || len == CODE_DIGIT_LEN) ? ProjectionClientDecodeCodeInto(code, &out)
                                                                     : CODE_LOOKUP_FAIL;
    out.result = ret;
    (void)ProjectionClientNotifyDiscoverResult(ret, &out, CORVALINK_ON_RESOLVE_RESULT);
    return ret;
}

void ProjectionClientAddP2pAddress(void)
{
    if (!g_ready.load()) {
        return;
    }
    DiscoverResult rec{};
    {
        // The lock is not recursive, so neither Wi-Fi Direct call made under it may come back to a
        // function here that takes recordLock.
        std::lock_guard<std::mutex> guard(g_mngr.recordLock);
        if (ProjectionClientWfdGetNetworkMode() != 0u) {
            char peer[DISCOVER_ADDR_LEN] = {0};
            (void)ProjectionClientWfdGetPeerAddress(peer, sizeof(peer));
            // With two addresses present the peer goes into addr[2] and the count becomes 3. When
            // the list is full or the peer text is empty, the record stays as it is and the event
            // is still sent.
            if (g_mngr.result.addrNum < DISCOVER_ADDR_NUM && peer[0] != '\0') {
                std::memcpy(g_mngr.result.addr[g_mngr.result.addrNum], peer, sizeof(peer));
                ++g_mngr.result.addrNum;
                PC_LOGI("Add p2p ip into addrList, projection code addrnum[%u]", g_mngr.result.addrNum);
            }
        }
        // The event is sent from a copy after the lock is released, so a receiver that reads the
        // lookup record does not block on it.
        rec = g_mngr.result;
    }
    PC_LOGI("projection code addrnum[%u]", rec.addrNum);
    (void)ProjectionClientNotifyDiscoverResult(0u, &rec, CORVALINK_ON_DISCOVER_RESULT);
}

/* ---- seams ---- */

void ProjectionClientCodeSeamSetLocalAddrs(ProjectionLocalAddrFunc fn)
{
    g_localAddrs.store(fn);
}

void ProjectionClientEuaSeamSetPoll(ProjectionClientSleepFunc fn)
{
    g_poll.store(fn);
}

// Does not mark the lookup ready: ProjectionClientCopyCodeMatchResult still refuses until
// ProjectionClientEuaInit has run, and that call clears a record set earlier.
void ProjectionClientCodeSeamSetResult(const DiscoverResult *rec)
{
    if (rec != nullptr) {
        StoreResult(*rec);
    } else {
        ClearResult();
    }
}

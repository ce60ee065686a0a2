/*
 * The connect sequence: no session under way, one of the device's addresses chosen, the HTTPS
 * client session created with the TLS settings, a session id, the password, the authentication
 * result, and the outcome to the application. Runs on "dpCltProc" for the application's
 * connect request (internal message 1) and again for a reconnect by projection code.
 *
 * The password lives in the connect record only: the request's copy is wiped as soon as it has
 * been taken, the sequence's copy when the sequence ends.
 */
#include <openssl/crypto.h>

#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "ctrl_channel.h"
#include "https_session.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

constexpr uint32_t kNotify = 1u;
constexpr uint32_t kEventSessionResult = 306u;
constexpr uint32_t kErrPreBusyConnecting = 13u;
constexpr uint32_t kErrPreBusyOther = 14u;
constexpr uint32_t kErrGeneral = 1u;
constexpr uint32_t kErrAuth = 16u;
constexpr uint32_t kPasswordPauseMs = 80u;
// Ten checks with 100 ms between them bound the wait in ProjectionClientReconnectByCode to about
// one second.
constexpr uint32_t kAirStatusChecks = 10u;
constexpr uint32_t kAirStatusCheckMs = 100u;
constexpr uint32_t kCodeTextMax = 127u;
constexpr char kShareAudioDevice[] = "Corvalink";

/* Whether the last connect saw an OPS terminal: previous and current value. */
std::atomic<uint8_t> g_opsPrevious{0};
std::atomic<uint8_t> g_opsCurrent{0};

/* The projection code of the last connect by code (the password of a reconnect by code). */
std::mutex g_codeLock;
// Guarded by g_codeLock, because storing a code and copying it out for a reconnect are separate
// calls. It stays empty until a code is stored.
char g_reconnectCode[CORVALINK_PASSWORD_LEN] = {0};

// The flag marks a reconnect by code: it mutes the connected event and lets ParseConnectAddrs
// reuse the last address. Each failure exit of the sequence clears it so that it does not carry
// over into the next connect; on success ProjectionClientOpenCtrlAndNotify clears it.
void ClearNotifyOff(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("glbTcpMngr is null.");
        return;
    }
    m->reconnectByCodeNotify.store(0u);
}

bool NotifyOff(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    return m != nullptr && m->reconnectByCodeNotify.load() != 0u;
}

// Only records the outcome; posting is left to the caller. ProjectionClientConnectRequest posts
// the event when post is set, while ProjectionClientReconnectByCode looks at failed alone and
// starts its timer, so a failed reconnect by code sends no error event from there.
void Fill(ProjectionClientConnectResult *r, uint32_t code)
{
    r->post = 1u;
    r->failed = 1u;
    r->param = code;
    r->eventId = CORVALINK_ON_ERROR_NOTIFY;
}

// Used once the HTTPS session is open and authentication fails. The close is queued as an internal
// message rather than carried out here, so the sequence must return right after this call.
void ConnectFailed(uint32_t code, ProjectionClientConnectResult *r)
{
    ProjectionClientPostCloseConnect();
    Fill(r, code);
    ClearNotifyOff();
}

// Returns out so that the call can stand inside a log statement. Two addresses in one statement
// need two buffers, or the second call would overwrite the first text. When masking fails the
// result is empty, never the raw address.
const char *Masked(const char *addr, char *out, uint32_t size)
{
    if (ProjectionClientMaskAddressForLog(addr, static_cast<uint32_t>(strnlen(addr, CORVALINK_ADDR_TEXT_LEN)), out,
                                          size) != 0u) {
        out[0] = '\0';
    }
    return out;
}

// Fills connectAddr and the ports of the HTTPS manager from the record. A nonzero result means
// that no usable address was stored; on that path connectAddr has already been zeroed, unless the
// record or the manager was null.
uint32_t ParseConnectAddrs(const ProjectionClientConnectRecord *record)
{
    if (record == nullptr) {
        PC_LOGE("input addr is null");
        ProjectionClientPostCloseConnect();
        return HTTPS_RESULT_NO_CLIENT;
    }
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        std::memset(&h->connectAddr, 0, sizeof(h->connectAddr));
        h->ctrlPort = PROJECTION_CTRL_PORT;
        h->httpsPort = PROJECTION_HTTPS_PORT;
        h->remoteRtpPort = PROJECTION_RTP_PORT;
        h->localRtpPort = PROJECTION_RTP_PORT;
    }
    // addrNum comes from the request, so it is capped before it indexes record->addr and parsed.
    const uint32_t count = record->addrNum < CORVALINK_MAX_DEV_ADDR ? record->addrNum : CORVALINK_MAX_DEV_ADDR;
    ProjectionAddr parsed[CORVALINK_MAX_DEV_ADDR];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char text[CORVALINK_ADDR_TEXT_LEN] = {0};
        // Copying one byte less than the zeroed buffer holds keeps text terminated even when the
        // record's field is full.
        std::memcpy(text, record->addr[i], CORVALINK_ADDR_TEXT_LEN - 1u);
        std::memset(&parsed[n], 0, sizeof(parsed[n]));
        // n moves on only after a successful parse, so parsed stays without gaps. With three
        // addresses of which the second is bad, the third lands in parsed[1] and n ends at 2; the
        // memset above clears whatever the failed attempt left in that slot.
        if (ProjectionClientParseAddr(text, PROJECTION_CTRL_PORT, &parsed[n]) != 0u) {
            PC_LOGE("parse addr [%u] fail", static_cast<uint32_t>(std::strlen(text)));
            continue;
        }
        ++n;
    }
    if (NotifyOff()) {
        PC_LOGI("App finds is reconnecting by cast code.");
        ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
        for (uint32_t i = 0; i < n && m != nullptr; ++i) {
            char a[CORVALINK_ADDR_TEXT_LEN];
            char b[CORVALINK_ADDR_TEXT_LEN];
            PC_LOGI("Last address[%s] Current address[%s]", Masked(m->lastAddress, a, sizeof(a)),
                    Masked(parsed[i].addrText, b, sizeof(b)));
            // During a reconnect by code the address used last wins at once, without the
            // reachability test. If none of the new addresses matches it, the normal selection
            // below decides.
            if (std::strncmp(m->lastAddress, parsed[i].addrText, PROJECTION_ADDR_TEXT_LEN) == 0) {
                PC_LOGI("[%s] is the same with last address", b);
                std::lock_guard<std::mutex> guard(h->textLock);
                h->connectAddr = parsed[i];
                return 0u;
            }
        }
    }
    ProjectionAddr chosen;
    std::memset(&chosen, 0, sizeof(chosen));
    // The selection can wait seconds for each address, so it writes to a local record and textLock
    // is taken only for the final copy. Holding the lock here would block the other users of the
    // manager's texts.
    if (n == 0u || ProjectionClientSelectReachableAddr(parsed, n, &chosen) != 0u) {
        PC_LOGE("multi ip connect test fail");
        return 1u;
    }
    std::lock_guard<std::mutex> guard(h->textLock);
    h->connectAddr = chosen;
    return 0u;
}

// Refuses a connect while another session is under way, then picks the address and marks the HTTPS
// side as connecting. On a nonzero return the result is already filled in; a missing HTTPS manager
// sets failed only, so no error event is posted for it.
uint32_t ConnectPreProc(const ProjectionClientConnectRecord *record, ProjectionClientConnectResult *r)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("get http param fail");
        r->failed = 1u;
        return 1u;
    }
    const uint32_t status = h->HttpsStatus.load();
    // This exit posts no close, because the session found here belongs to an earlier connect and
    // has to stay up. A second request during a connect gets 13, and one during any other non-free
    // state gets 14.
    if (status != HTTPS_STATUS_FREE) {
        PC_LOGE("Skyvane is not free! AirStatus: %d", static_cast<int>(status));
        Fill(r, status == HTTPS_STATUS_CONNECTING ? kErrPreBusyConnecting : kErrPreBusyOther);
        return 1u;
    }
    const uint32_t ret = ParseConnectAddrs(record);
    if (ret != 0u) {
        PC_LOGE("parse connection info fail[0x%x]", ret);
        ProjectionClientPostCloseConnect();
        Fill(r, kErrGeneral);
        return ret;
    }
    // Set only after an address is stored; from here on a further connect is refused as busy until
    // the status changes again.
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_CONNECTING);
    (void)ProjectionClientRequestLocalRtpPort();
    char addr[PROJECTION_ADDR_TEXT_LEN] = {0};
    (void)ProjectionClientHttpsGetDeviceAddr(addr, sizeof(addr));
    (void)VyraChannelUpdateServerAddr(addr);
    return 0u;
}

// Needs the client object to exist already; it replaces only the session inside it. The response
// status is 1 between destroying an old session and creating the new one, and stays 1 if the
// creation fails.
uint32_t CreateConnectResource(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (h == nullptr || cfg == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    ProjectionHttpsClient *c = h->pHttpsClient;
    if (c == nullptr) {
        PC_LOGE("air http client is null");
        return HTTPS_RESULT_SETUP;
    }
    if (c->GetSessionHandle() != 0u) {
        c->DestroySession();
        h->nHttpsResponseStatus.store(1u);
    }
    // The CA directory is handed over only with verifyMode 1; any other mode passes 0 and a null
    // directory.
    const bool verify = cfg->verifyMode == 1u;
    const uint32_t ret = c->CreateSession(verify ? 1u : 0u, verify ? cfg->caDir : nullptr);
    if (ret != 0u) {
        PC_LOGE("Create Client Session fail: %u", ret);
        return HTTPS_RESULT_SETUP;
    }
    h->nHttpsResponseStatus.store(0u);
    return 0u;
}

uint32_t MapSessionRefusal(uint32_t code)
{
    switch (code) {
        case HTTPS_ERR_BUSY: return 19u;
        case HTTPS_ERR_UPGRADING: return 20u;
        case HTTPS_ERR_DENY: return 21u;
        case HTTPS_ERR_LOCKED: return 18u;
        default: return kErrGeneral;
    }
}

/* The control channel must meet the device the HTTPS session of this connect met. */
void PinControlChannel(HttpsClientGlbMngr *h)
{
    uint8_t fp[CERT_SHA256_LEN] = {0};
    // Without a fingerprint the expectation is cleared explicitly, otherwise the one set for an
    // earlier device would still apply to this connect.
    if (h->pHttpsClient != nullptr && h->pHttpsClient->GetPeerFingerprint(fp)) {
        ProjectionClientSetExpectedCtrlCert(fp, CERT_SHA256_LEN);
    } else {
        ProjectionClientSetExpectedCtrlCert(nullptr, 0u);
    }
    OPENSSL_cleanse(fp, sizeof(fp));
}

// Compares the terminal kind with that of the previous connect, for devices without mouse shape
// support. The previous value starts at 0, so a first connect to an OPS terminal posts a
// reconnect; that connect then compares 1 with 1 and goes on. Without the store at the end every
// such connect would ask for another one.
void WatchOpsTerminal(HttpsClientGlbMngr *h)
{
    if (ProjectionClientGetIsSupportMouseShape() != 0u) {
        return;
    }
    const uint8_t ops = ProjectionHttpsIsOpsTerminal(h->terminalType.load()) ? 1u : 0u;
    g_opsCurrent.store(ops);
    if (ops != g_opsPrevious.load()) {
        PC_LOGI("IsOPS and Not Support Mouse Independent, connect again.");
        ProjectionClientPostReconnect();
        PC_LOGI("ProjectionClientNotifyReConnection");
    }
    g_opsPrevious.store(ops);
}

}  // namespace

// The return value alone does not tell success: the failure exits return 0 and set result->failed,
// and only the last exit returns the application channel's status. Callers must pass a zeroed
// result and check failed. The order is fixed: session, pinned certificate, password,
// authentication result.
uint32_t ProjectionClientConnectSequence(const ProjectionClientConnectRecord *record,
                                         ProjectionClientConnectResult *result)
{
    PC_LOGI("client connect enter");
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg != nullptr) {
        // Starts at 1 for every connect, so that a value left by an earlier one cannot suppress
        // this connect's error event further down.
        cfg->VerifyResult = 1u;
    }
    uint32_t ret = ConnectPreProc(record, result);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientConnectPreProc failed : %u", ret);
        ClearNotifyOff();
        return 0u;
    }
    ret = CreateConnectResource();
    if (ret != 0u) {
        PC_LOGE("ProjectionClientCreateConnectResource failed : %u", ret);
        ProjectionClientPostCloseConnect();
        Fill(result, kErrGeneral);
        ClearNotifyOff();
        return 0u;
    }
    // Not checked for null, because CreateConnectResource has just returned 0, which it does only
    // when the manager exists.
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    const uint32_t d = ProjectionHttpsOpenSession();
    // Posted before d is examined, so the application gets the session result for a refused
    // session as well as for an opened one.
    if (ProjectionClientPostEvent(kEventSessionResult, h->sessionResult.load(), 0u, 0u, nullptr, 0u, kNotify) != 0u) {
        PC_LOGE("Http sync msg fail: %u", 1u);
    }
    if (d != 0u) {
        PC_LOGE("open connect fail.");
        ProjectionClientPostCloseConnect();
        PC_LOGE("open connect fail[%u]", d);
        const uint32_t code = MapSessionRefusal(d);
        const uint32_t verifyResult = cfg != nullptr ? cfg->VerifyResult.load() : 1u;
        PC_LOGI("pstGlbCftr->VerifyResult %d", static_cast<int>(verifyResult));
        // With VerifyResult 0 no error event is prepared, but failed is still set below, so
        // callers can tell that the connect ended. ProjectionClientConnectRequest also leaves
        // Wi-Fi Direct up in that case.
        if (verifyResult != 0u) {
            Fill(result, code);
        }
        result->failed = 1u;
        ClearNotifyOff();
        return 0u;
    }
    // Must come after the session has opened, since the fingerprint is read from that session, and
    // before the authentication that leads to the control channel being opened.
    PinControlChannel(h);
    WatchOpsTerminal(h);

    char password[CORVALINK_PASSWORD_LEN] = {0};
    // record is known to be non-null here, because ParseConnectAddrs fails on null and ends the
    // sequence earlier. The copy is wiped before ret is looked at, so both outcomes leave no
    // password in this frame.
    std::memcpy(password, record->password, CORVALINK_PASSWORD_LEN - 1u);
    ret = ProjectionHttpsRequestCertificate(password);
    OPENSSL_cleanse(password, sizeof(password));
    if (ret != 0u) {
        PC_LOGE("auth failed : %u", ret);
        ConnectFailed(kErrAuth, result);
        return 0u;
    }
    ProjectionHttpsSleep(kPasswordPauseMs);
    ret = ProjectionHttpsQueryAuthResult(HTTPS_ANSWER_WAIT_MS);
    if (ret != 0u) {
        PC_LOGE("query auth rst failed : %u", ret);
        ConnectFailed(kErrAuth, result);
        return 0u;
    }
    const uint32_t channel = VyraChannelUpdateConnectStatus(1u);
    ClientGlbMngr *frame = ProjectionClientGetGlbMngr();
    if (frame != nullptr) {
        frame->bIsClosing.store(1u);
    } else {
        PC_LOGE("get glbMngr err");
    }
    PC_LOGI("client connect end: %u", channel);
    return channel;
}

// Entry for a connect asked for by the application. It clears the reconnect-by-code marks first,
// so that the connected event is sent and the address goes through the normal selection.
uint32_t ProjectionClientConnectRequest(const ProjectionClientConnectRecord *record)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("tcpClientGlbMngr is null.");
        return 1u;
    }
    m->sessionWanted.store(1u);
    m->reconnectByCodeNotify.store(0u);
    m->reconnectByCode.store(0u);
    if (record == nullptr) {
        PC_LOGE("connectDevInfo is null.");
        m->reconnectByCodeNotify.store(1u);
        return 1u;
    }
    const uint32_t count = record->addrNum < CORVALINK_MAX_DEV_ADDR ? record->addrNum : CORVALINK_MAX_DEV_ADDR;
    PC_LOGI("connecting addrnum[%u]", record->addrNum);
    for (uint32_t i = 0; i < count; ++i) {
        char text[CORVALINK_ADDR_TEXT_LEN] = {0};
        std::memcpy(text, record->addr[i], CORVALINK_ADDR_TEXT_LEN - 1u);
        char masked[CORVALINK_ADDR_TEXT_LEN];
        PC_LOGI("App connects %u address[%s]", i, Masked(text, masked, sizeof(masked)));
    }
    ProjectionClientConnectResult result{};
    const uint32_t ret = ProjectionClientConnectSequence(record, &result);
    if (result.post != 0u) {
        (void)ProjectionClientPostEvent(result.eventId, result.param, 0u, 0u, nullptr, 0u, kNotify);
    }
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (result.failed == 1u && cfg != nullptr && cfg->VerifyResult != 0u) {
        ProjectionClientDropWifiDirect();
    }
    return ret;
}

uint32_t ProjectionClientConnectProc(uint32_t id, const uint8_t *body, uint32_t len)
{
    (void)id;
    // A body of the wrong length is dropped with 0 and no connect is tried; the length must match
    // exactly because the record is copied from the raw bytes.
    if (body == nullptr || len != PROJECTION_CONNECT_BODY_LEN) {
        PC_LOGE("need len %u, cur len %u", PROJECTION_CONNECT_BODY_LEN, len);
        return 0u;
    }
    ProjectionClientConnectRecord record;
    std::memcpy(&record, body, sizeof(record));
    /* The request's copy of the password is not needed any more. */
    OPENSSL_cleanse(const_cast<uint8_t *>(body), CORVALINK_PASSWORD_LEN);
    const uint32_t ret = ProjectionClientConnectRequest(&record);
    OPENSSL_cleanse(&record, sizeof(record));
    if (ret == 0u && ProjectionClientIsByomUsable() == 0u) {
        (void)ProjectionClientSetDeviceEnable(1u, kShareAudioDevice);
    }
    return ret;
}

void ProjectionClientStoreReconnectCode(const char *code, uint32_t len)
{
    std::lock_guard<std::mutex> guard(g_codeLock);
    OPENSSL_cleanse(g_reconnectCode, sizeof(g_reconnectCode));
    if (code != nullptr) {
        // At most 127 bytes are taken, and strnlen stops earlier at a terminator. The wipe above
        // zero-fills the buffer, so a shorter code is not followed by the tail of a longer one; a
        // null code just leaves it empty.
        const uint32_t n = len < kCodeTextMax ? len : kCodeTextMax;
        std::memcpy(g_reconnectCode, code, strnlen(code, n));
    }
}

// Builds a connect record from the looked-up addresses and the stored code, runs the same
// sequence, then waits for the control connection. Failures before the sequence return 1 without a
// timer; later ones also start the reconnect timer.
uint32_t ProjectionClientReconnectByCode(void)
{
    ProjectionClientConnectRecord record;
    std::memset(&record, 0, sizeof(record));
    uint32_t count = 0;
    if (ProjectionClientCodeMatchAddresses(record.addr, CORVALINK_MAX_DEV_ADDR, &count) != 0u) {
        PC_LOGE("codeMatchGlbMngr is null.");
        return 1u;
    }
    {
        std::lock_guard<std::mutex> guard(g_codeLock);
        if (strcpy_s(record.password, sizeof(record.password), g_reconnectCode) != 0) {
            PC_LOGE("reconnectInfo copy fail.");
            return 1u;
        }
    }
    if (count == 0u || count > CORVALINK_MAX_DEV_ADDR) {
        PC_LOGE("reconnectInfo address copy fail.");
        OPENSSL_cleanse(&record, sizeof(record));
        return 1u;
    }
    record.addrNum = count;
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m != nullptr) {
        // Must be set before the sequence runs, since ParseConnectAddrs reads it there.
        m->reconnectByCodeNotify.store(1u);
    }
    ProjectionClientConnectResult result{};
    const uint32_t ret = ProjectionClientConnectSequence(&record, &result);
    OPENSSL_cleanse(&record, sizeof(record));
    if (ret == 0u && ProjectionClientIsByomUsable() == 0u) {
        (void)ProjectionClientSetDeviceEnable(1u, kShareAudioDevice);
    }
    if (result.failed != 0u) {
        PC_LOGE("App reconnect by projection code failed.");
        (void)ProjectionClientStartReconnectTimer();
        return 1u;
    }
    m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("glbMngr is null.");
        (void)ProjectionClientStartReconnectTimer();
        return 1u;
    }
    uint32_t status = GetAirStatus();
    // The sequence can return before the control connection is fully up, so the status is polled.
    // The loop also ends when sessionWanted drops to 0; the read before the loop gives status a
    // value even if no round runs.
    for (uint32_t i = 0; i < kAirStatusChecks && m->sessionWanted.load() != 0u; ++i) {
        status = GetAirStatus();
        PC_LOGI("Wait for connect ok, status is %u", status);
        if (status == PROJECTION_C_STATUS_CONNECT) {
            break;
        }
        ProjectionHttpsSleep(kAirStatusCheckMs);
    }
    if (status == PROJECTION_C_STATUS_CONNECT) {
        // If the saved status was sending, the share is asked for again. Its result is ignored, so
        // the reconnect counts as successful either way.
        if (m->savedAirStatus.load() == PROJECTION_C_STATUS_SEND) {
            (void)ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0u);
        }
        return 0u;
    }
    m->sessionWanted.store(1u);
    (void)ProjectionClientStartReconnectTimer();
    return 1u;
}

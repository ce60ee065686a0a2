/*
 * Trust between this computer and the room device: the request (60000), the device's answer
 * (61000) and its acknowledgement (60001), the trust statuses of BYOM and mirroring, the 35 s
 * trust timer, and the application's own token (internal message 18).
 */
#include <json/json.h>
#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <string>

#include "conference_family.h"
#include "ctrl_frame.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "trust_token_store.h"
#include "vyra_os_timer.h"

namespace {

constexpr uint32_t kTrustTimerMs = 35000u;
constexpr uint32_t kTrustJsonMax = 2047u;
constexpr uint32_t kRootTypeLen = 128u;
constexpr uint32_t kNoVerifyResult = 5u;
constexpr uint32_t kErrMirrorWhileByomTrust = 426u;
constexpr uint32_t kErrByomWhileMirrorTrust = 427u;
constexpr uint32_t kErrByomAuthTimeout = 204u;
constexpr uint32_t kMirrorFailRefused = 100u;
constexpr uint32_t kMirrorFailTimeout = 101u;
constexpr uint32_t kMirrorFailOther = 6u;
constexpr uint32_t kBusyReasonMirrorNoChange = 10u;

/* One request at a time, from whichever thread asks. */
std::mutex &TrustLock()
{
    static std::mutex *lock = new std::mutex;
    return *lock;
}

/* The 61000 answer; the token part is wiped after use. */
struct TrustAnswer {
    char rootType[kRootTypeLen];
    uint32_t cmd;
    uint32_t verifyResult;
    uint32_t busyReason;
    char token[TRUST_TOKEN_MAX + 1u];
    uint32_t tokenLen;
};

/* Mirroring keeps a status of its own only when the device declared a mirror control type. */
bool MirrorSharesByomStatus(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    return m == nullptr || m->devCap.mirrorControlTypePresent.load() == 0u;
}

std::atomic<uint32_t> *KindStatus(ProjectionClientTcpGlbMngr *m, uint32_t cmd)
{
    if (cmd == CONF_TRUST_CMD_BYOM || (cmd == CONF_TRUST_CMD_MIRROR && MirrorSharesByomStatus())) {
        return &m->trust.byomTrustStatus;
    }
    if (cmd == CONF_TRUST_CMD_MIRROR) {
        return &m->trust.mirrorTrustStatus;
    }
    return nullptr;
}

/* The trust JSON with the token: {"cmdID":c,"rootType":"Authorization","verifyToken":"t"} and a
 * line feed, sent with (60000) or without (60001) its NUL. Every buffer that held the token is
 * wiped. */
uint32_t SendTrustJson(uint16_t msgId, uint32_t cmd, const char *token)
{
    std::string quoted = Json::valueToQuotedString(token);
    std::string text = "{\"cmdID\":" + std::to_string(cmd) + ",\"rootType\":\"Authorization\",\"verifyToken\":" + quoted +
                       "}\n";
    OPENSSL_cleanse(&quoted[0], quoted.size());
    uint32_t ret;
    if (text.size() > kTrustJsonMax) {
        PC_LOGE("[Auth] jsonString maxLength is not enough");
        ret = 1u;
    } else {
        const bool withNul = msgId == CTRL_MSG_CLT_TRUST_REQ;
        ret = ProjectionClientSentTlsCtrlMessage(msgId, 0u, static_cast<uint32_t>(text.size() + (withNul ? 1u : 0u)),
                                                 text.c_str());
        if (ret != 0u) {
            if (withNul) {
                PC_LOGE("[60000] Send Ctrl Message To Dev failed [TRUST]");
            } else {
                PC_LOGE("[BYOM][60001] Send Ctrl Message To Dev failed [ACK] !");
            }
        }
    }
    OPENSSL_cleanse(&text[0], text.size());
    return ret;
}

void TrustTimerFired(void *);

/* Starts the trust timer unless it runs; the timer started here, or null when one ran already
 * (or none could be started). */
OsRelTimerHandle StartTrustTimer(ProjectionClientTcpGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(m->trust.timerLock);
    if (m->trust.trustTimer != nullptr) {
        return nullptr;
    }
    OsRelTimerHandle timer = OsCreateRelTimerM(TrustTimerFired, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOGE("createreltimer trust timer fail");
        return nullptr;
    }
    int32_t ret = OsStartRelTimer(timer, kTrustTimerMs, nullptr);
    if (ret != 0) {
        PC_LOGE("StartRelTimer trust timer fail: 0x%x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(timer);
        return nullptr;
    }
    m->trust.trustTimer = timer;
    return timer;
}

/* Frees the trust timer; with only set, only while it is that timer. */
void FreeTrustTimer(ProjectionClientTcpGlbMngr *m, OsRelTimerHandle only = nullptr)
{
    void *timer = nullptr;
    {
        std::lock_guard<std::mutex> guard(m->trust.timerLock);
        if (only != nullptr && m->trust.trustTimer != only) {
            return;
        }
        timer = m->trust.trustTimer;
        m->trust.trustTimer = nullptr;
    }
    if (timer != nullptr) {
        (void)OsFreeRelTimer(timer);
    }
}

/* No answer within 35 s: the waiting request is given up. */
void TrustTimerFired(void *)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    if (m->trust.trustBusyCmd.load() == CONF_TRUST_CMD_MIRROR) {
        ProjectionClientNotifyErrorReason(kMirrorFailTimeout);
        (void)ProjectionClientSendImageCtlBoardReq(0u);
    }
    uint32_t busy = CONF_TRUST_BUSY;
    if (m->trust.byomTrustStatus.compare_exchange_strong(busy, CONF_TRUST_NONE)) {
        PC_LOGI("byomTrustStatus is AIR_CLIENT_TRUST_BUSY");
    }
    busy = CONF_TRUST_BUSY;
    if (m->trust.mirrorTrustStatus.compare_exchange_strong(busy, CONF_TRUST_NONE)) {
        PC_LOGI("mirrorTrustStatus is AIR_CLIENT_TRUST_BUSY");
    }
    /* The waiting request is over: a new one may start. */
    m->trust.trustBusyCmd.store(0u);
    FreeTrustTimer(m);
}

uint32_t RequestTrustLocked(ProjectionClientTcpGlbMngr *m, uint32_t cmd)
{
    const uint32_t busyCmd = m->trust.trustBusyCmd.load();
    PC_LOGI("deviceTrustStatus [%u][%u] trustBusyStatus [%u] cmdID [%u] ", m->trust.byomTrustStatus.load(),
            m->trust.mirrorTrustStatus.load(), busyCmd, cmd);
    if (busyCmd == CONF_TRUST_CMD_BYOM && m->trust.byomTrustStatus.load() == CONF_TRUST_BUSY) {
        if (cmd == CONF_TRUST_CMD_MIRROR) {
            uint32_t ret = ProjectionClientNotifyDiscoverResult(kErrMirrorWhileByomTrust, nullptr, CORVALINK_ON_ERROR_NOTIFY);
            PC_LOGI("Notify error code reason: result [%u]", ret);
        }
        return 1u;
    }
    std::atomic<uint32_t> *mirrorStatus = KindStatus(m, CONF_TRUST_CMD_MIRROR);
    if (busyCmd == CONF_TRUST_CMD_MIRROR && mirrorStatus->load() == CONF_TRUST_BUSY) {
        if (cmd == CONF_TRUST_CMD_BYOM) {
            uint32_t ret = ProjectionClientNotifyDiscoverResult(kErrByomWhileMirrorTrust, nullptr, CORVALINK_ON_ERROR_NOTIFY);
            PC_LOGI("Notify error code reason: result [%u]", ret);
        }
        return 1u;
    }
    if (cmd == CONF_TRUST_CMD_SHARE) {
        // As for the other kinds, the wait starts before the submit leaves: an answer read on the
        // channel's thread before the submit returns then frees this wait's timer, instead of
        // finding none and leaving one started afterwards to end a later request's wait.
        OsRelTimerHandle started = StartTrustTimer(m);
        if (ProjectionClientSendSubmitData() != 0u) {
            PC_LOGE("ProjectionClientSendSubmitData falied");
            // Nothing answers a submit that failed: its timer goes, another wait's stays.
            if (started != nullptr) {
                FreeTrustTimer(m, started);
            }
            return 1u;
        }
        return 0u;
    } else if (cmd == CONF_TRUST_CMD_BYOM || cmd == CONF_TRUST_CMD_MIRROR) {
        char token[TRUST_TOKEN_MAX + 1u] = {0};
        if (cmd == CONF_TRUST_CMD_BYOM || MirrorSharesByomStatus()) {
            TrustDeviceIdentity id;
            if (TrustCurrentDevice(&id)) {
                bool exists = TrustTokenGet(id, token, sizeof(token));
                PC_LOGI("[BYOM][60000] Token exist [%d] ?", exists ? 1 : 0);
            }
        }
        // The request waits before it leaves: the device's answer is read on the channel's own
        // thread and can be handled before the send returns; marked afterwards, the wait would
        // undo that answer and hold every later request off until the timer gave it up.
        std::atomic<uint32_t> *status = KindStatus(m, cmd);
        const uint32_t before = status->exchange(CONF_TRUST_BUSY);
        m->trust.trustBusyCmd.store(cmd);
        OsRelTimerHandle started = StartTrustTimer(m);
        uint32_t ret = SendTrustJson(CTRL_MSG_CLT_TRUST_REQ, cmd, token);
        OPENSSL_cleanse(token, sizeof(token));
        PC_LOGI("Send60000AuthTcpMsg finished, ret = %d", static_cast<int>(ret));
        if (ret != 0u) {
            PC_LOGE("Send60000AuthTcpMsg falied");
            // Nothing went out, so nothing answers: the wait is taken back, with the timer it
            // started (a timer that ran already is another wait's).
            if (started != nullptr) {
                FreeTrustTimer(m, started);
            }
            uint32_t busyCmd = cmd;
            (void)m->trust.trustBusyCmd.compare_exchange_strong(busyCmd, 0u);
            uint32_t busy = CONF_TRUST_BUSY;
            (void)status->compare_exchange_strong(busy, before);
            return 1u;
        }
        PC_LOGI("%s", cmd == CONF_TRUST_CMD_BYOM ? "AIR_BYOM_TRUST_BUSY" : "AIR_MIRROR_TRUST_BUSY");
        return 0u;
    }
    (void)StartTrustTimer(m);
    return 0u;
}

bool ParseTrustAnswer(const uint8_t *data, uint32_t length, TrustAnswer *ans)
{
    Json::Value root;
    ConfJsonResult parsed = ConfParseDeviceJson(data, length, &root);
    if (parsed == ConfJsonResult::kNoText) {
        PC_LOGE("json string is null");
        return false;
    }
    if (parsed != ConfJsonResult::kOk) {
        PC_LOGE("json parse failed");
        return false;
    }
    (void)ProjectionClientJsonGetString(root, "rootType", sizeof("rootType"), ans->rootType, sizeof(ans->rootType));
    (void)ProjectionClientJsonGetInt(root, "cmdID", sizeof("cmdID"), &ans->cmd);
    if (ProjectionClientJsonGetInt(root, "verifyResult", sizeof("verifyResult"), &ans->verifyResult) != 0u) {
        ans->verifyResult = kNoVerifyResult;
    }
    (void)ProjectionClientJsonGetInt(root, "verifyBusyReason", sizeof("verifyBusyReason"), &ans->busyReason);
    /* A token longer than 64 characters is no token of ours: it is read as none. */
    if (ProjectionClientJsonGetString(root, "verifyToken", sizeof("verifyToken"), ans->token, sizeof(ans->token)) != 0u) {
        ans->token[0] = '\0';
    }
    ans->tokenLen = static_cast<uint32_t>(strnlen(ans->token, sizeof(ans->token)));
    return true;
}

void TrustSuccess(ProjectionClientTcpGlbMngr *m, const TrustAnswer &ans)
{
    PC_LOGI("ProjectionTrustResultSuccess IN");
    TrustDeviceIdentity id;
    if (!TrustCurrentDevice(&id)) {
        PC_LOGE("remoteDeviceCapbility.snr) <= 0");
        return;
    }
    char stored[TRUST_TOKEN_MAX + 1u] = {0};
    bool exists = TrustTokenGet(id, stored, sizeof(stored));
    PC_LOGI("[BYOM][60001] Trust token exist [%d] ? cmdID[%d]", exists ? 1 : 0, static_cast<int>(ans.cmd));
    uint32_t ret = SendTrustJson(CTRL_MSG_CLT_TRUST_ACK, ans.cmd, stored);
    OPENSSL_cleanse(stored, sizeof(stored));
    PC_LOGI("[BYOM][60001] Ack Trust [%u]", ret);
    if (ans.cmd == CONF_TRUST_CMD_MIRROR && ans.busyReason == kBusyReasonMirrorNoChange) {
        KindStatus(m, CONF_TRUST_CMD_MIRROR)->store(CONF_TRUST_NONE);
    } else {
        if (ans.cmd == CONF_TRUST_CMD_BYOM || (ans.cmd == CONF_TRUST_CMD_MIRROR && MirrorSharesByomStatus())) {
            (void)TrustTokenSet(id, ans.token, ans.tokenLen);
        }
        if (ans.cmd == CONF_TRUST_CMD_MIRROR) {
            (void)ProjectionClientSendImageCtlBoardReq(1u);
        }
    }
    if (ans.cmd == CONF_TRUST_CMD_BYOM) {
        ProjectionClientVDevUpdate(1u, 1u, 1u);
    }
    PC_LOGI("ProjectionTrustResultSuccess OUT");
}

void TrustRefuse(ProjectionClientTcpGlbMngr *m, const TrustAnswer &ans)
{
    PC_LOGI("ProjectionTrustResultRefuse IN");
    if (ans.cmd == CONF_TRUST_CMD_MIRROR) {
        ProjectionClientNotifyErrorReason(ans.busyReason != 0u ? ans.busyReason : kMirrorFailRefused);
        if (!MirrorSharesByomStatus()) {
            m->trust.mirrorTrustStatus.store(CONF_TRUST_NONE);
            PC_LOGI("ProjectionTrustResultRefuse OUT");
            return;
        }
    }
    if (ans.cmd == CONF_TRUST_CMD_BYOM || ans.cmd == CONF_TRUST_CMD_MIRROR) {
        TrustDeviceIdentity id;
        if (TrustCurrentDevice(&id)) {
            (void)TrustTokenSet(id, ans.token, ans.tokenLen);
        }
        ProjectionClientByomShowPlaceholder();
        m->byom.flags.store(0u);
        ProjectionClientByomStatusCallback(0u);
        ProjectionClientDisableVirtualDevices();
    }
    PC_LOGI("ProjectionTrustResultRefuse OUT");
}

void TrustOthers(const TrustAnswer &ans)
{
    PC_LOGI("ProjectionTrustResultOthers IN");
    if (ans.cmd == CONF_TRUST_CMD_BYOM) {
        if (ans.verifyResult == 3u) {
            (void)ProjectionClientNotifyDiscoverResult(kErrByomAuthTimeout, nullptr, CORVALINK_ON_ERROR_NOTIFY);
            PC_LOGI("[BYOM] Notify auth timeout");
        } else if (ans.verifyResult == 2u) {
            (void)ProjectionClientNotifyByomErrorReason(ans.busyReason);
        }
    } else if (ans.cmd == CONF_TRUST_CMD_MIRROR) {
        if (ans.verifyResult == 4u) {
            ProjectionClientNotifyErrorReason(kMirrorFailOther);
        } else if (ans.verifyResult == 3u) {
            ProjectionClientNotifyErrorReason(kMirrorFailTimeout);
        } else if (ans.verifyResult == 2u) {
            ProjectionClientNotifyErrorReason(ans.busyReason);
        }
    }
    PC_LOGI("ProjectionTrustResultOthers OUT");
}

}  // namespace

uint32_t ProjectionRequestTrust(uint32_t command)
{
    std::lock_guard<std::mutex> guard(TrustLock());
    PC_LOGI("ProjectionRequestTrust [In] cmdID=%d", static_cast<int>(command));
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    uint32_t ret = 1u;
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
    } else {
        ret = RequestTrustLocked(m, command);
    }
    PC_LOGI("ProjectionRequestTrust [Out]");
    return ret;
}

void ProjectionClientStopTrustTimer(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m != nullptr) {
        FreeTrustTimer(m);
    }
}

uint32_t ConfOnTrustResult(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    PC_LOGI("[Auth] ProjectionTrustResult [In]");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    TrustAnswer ans;
    std::memset(&ans, 0, sizeof(ans));
    /* An answer that cannot be read answers nothing: the timer keeps running, so the waiting
     * request still ends by its expiry instead of staying busy for the rest of the session. */
    if (ParseTrustAnswer(data, length, &ans)) {
        FreeTrustTimer(m);
        PC_LOGI("[Auth][61000] Trust: [%d], cmd: %u, token: %d, reason: %d", static_cast<int>(ans.verifyResult), ans.cmd,
                static_cast<int>(ans.tokenLen), static_cast<int>(ans.busyReason));
        /* The answer ends the waiting request, whatever it says. */
        m->trust.trustBusyCmd.store(0u);
        std::atomic<uint32_t> *status = KindStatus(m, ans.cmd);
        if (ans.verifyResult == 0u) {
            if (status != nullptr) {
                status->store(CONF_TRUST_TRUSTED);
            }
            TrustSuccess(m, ans);
        } else if (ans.verifyResult == 1u) {
            if (status != nullptr) {
                status->store(CONF_TRUST_REFUSED);
            }
            TrustRefuse(m, ans);
        } else {
            if (status != nullptr) {
                status->store(CONF_TRUST_NONE);
            }
            TrustOthers(ans);
        }
    }
    OPENSSL_cleanse(&ans, sizeof(ans));
    PC_LOGI("[Auth] ProjectionTrustResult [Out]");
    return 0u;
}

uint32_t ProjectionClientSetTokenProc(uint32_t, const uint8_t *body, uint32_t len)
{
    const char *token = reinterpret_cast<const char *>(body);
    const uint32_t tokenLen = body != nullptr ? static_cast<uint32_t>(strnlen(token, len)) : 0u;
    uint32_t ret = 1u;
    TrustDeviceIdentity id;
    if (tokenLen > TRUST_TOKEN_MAX) {
        PC_LOGE("token of %u characters refused", tokenLen);
    } else if (!TrustCurrentDevice(&id)) {
        PC_LOGE("remoteDeviceCapbility.snr) <= 0");
    } else {
        ret = TrustTokenSet(id, token, tokenLen) ? 0u : 1u;
    }
    PC_LOGI("Set token ret %d ret", static_cast<int>(ret));
    return ret;
}

void ProjectionClientTrustTimerExpireForTest(void)
{
    TrustTimerFired(nullptr);
}

bool ProjectionClientTrustTimerRunningForTest(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m->trust.timerLock);
    return m->trust.trustTimer != nullptr;
}

// The REST task "omRestTask": the request table of the network-management client, the
// service-wide HTTPS settings (verify mode, TLS safe mode, websocket switch, server address)
// and the certificate the user trusted at login.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <mutex>

#include "nms_internal.h"
#include "nms_ardenhall_upload.h"
#include "nms_device_info.h"
#include "nms_upload_log.h"
#include "nms_verify_code.h"
#include "nms_ws_link.h"

namespace {

constexpr uint32_t kVerifyModeDefault = 1u;
constexpr uint32_t kResultOk = 0u;
constexpr uint32_t kResultFail = 1u;
constexpr uint32_t kResultNoMsg = 4u;
constexpr uint32_t kResultBadData = 3u;
constexpr uint32_t kLoginAuthResult = 23u;
constexpr uint32_t kLoginServerChanged = 26u;
constexpr uint32_t kLoginTrustCert = 35u;
// The certificate identity starts here in the data of the login result event, so that data must
// reach at least 2770 + 774 = 3544 bytes.
constexpr size_t kLoginCertOffset = 2770u;
static_assert(sizeof(LoginCertInfo) == 774u, "identity of a server certificate");

std::atomic<uint32_t> g_verifyMode{kVerifyModeDefault};

// The trusted identity is replaced whole by the login thread and compared by transfer threads.
std::mutex g_trustMu;
// Consent and identity come with separate login events, 35 and 23. A certificate is accepted only
// when both fit, so both are read and written under g_trustMu.
uint8_t g_isTrustCert = 0;
LoginCertInfo g_trustedCert{};

// Accepts a decimal number of up to 32 bits that takes up the whole text: "4294967295" passes,
// while "4294967296", "12a" and an empty text are refused. On failure *out keeps its value.
bool ParseUnsigned(const char *text, uint32_t *out)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char *end = nullptr;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // ERANGE would make a good number fail.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // The minus sign needs its own test because strtoull accepts it and negates the value in
    // unsigned arithmetic instead of failing.
    if (*end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull || text[0] == '-') {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool IsSync(const TagMsgBlock *msg) { return msg->msgType == OS_MSG_TYPE_SYN; }

// For paths that end without a result: a synchronous sender is released with an empty answer, and
// for other messages nothing is sent.
void AnswerNoData(TagMsgBlock *msg)
{
    if (IsSync(msg)) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
}

uint32_t NmsRestProcSetTlsVerifyMode(TagMsgBlock *msg)
{
    // The mode takes four bytes, so anything shorter is refused; it is copied out with memcpy
    // because the data need not be aligned.
    if (msg->data == nullptr || msg->dataLen <= 3u) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        AnswerNoData(msg);
        return kResultBadData;
    }
    uint32_t mode = 0u;
    std::memcpy(&mode, msg->data, sizeof(mode));
    // A request may set only 0 or 1. The change is then used at once and also saved to the
    // configuration.
    if (mode >= 2u) {
        NMS_LOG(NMS_LOG_ERROR, "mode err:%u", mode);
        AnswerNoData(msg);
        return kResultBadData;
    }
    OmNmsRestSetTlsVerifyMode(mode, true);
    if (IsSync(msg)) {
        const uint8_t zero = 0u;
        (void)OsMsgSynSendResp(msg, &zero, sizeof(zero));
    }
    return kResultOk;
}

// The start-up request may go on when it asks for the link itself (its word at offset 1360) or
// the configuration allows the websocket; otherwise it is answered {1, 0} here.
uint32_t NmsRestWebsocketCheck(TagMsgBlock *msg)
{
    // On kResultOk no answer has been sent, as the message goes on to OmNmsWebsocketStartUp; on
    // the other results a synchronous sender has already been answered, so the caller must not
    // answer again.
    NMS_LOG(NMS_LOG_INFO, "NmsRestWebsocketCheck start");
    if (msg->data == nullptr || msg->dataLen == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        AnswerNoData(msg);
        return kResultBadData;
    }
    constexpr uint32_t kAskOffset = 1360u;
    uint32_t ask = 0u;
    // The word is read only from a message of at least 1364 bytes. A shorter one counts as not
    // asking for the link, and the configuration decides.
    if (msg->dataLen >= kAskOffset + sizeof(ask)) {
        std::memcpy(&ask, static_cast<const uint8_t *>(msg->data) + kAskOffset, sizeof(ask));
    }
    if (ask != 0u || OmNmsRestEnableWebsocket()) {
        return kResultOk;
    }
    if (IsSync(msg)) {
        const uint32_t answer[2] = {1u, 0u};
        (void)OsMsgSynSendResp(msg, answer, sizeof(answer));
    }
    return kResultFail;
}

// Requests whose handlers are not part of this service yet take the path of the ids without
// handling; a synchronous one is still answered, so that its sender does not wait it out.
uint32_t NoHandling(TagMsgBlock *msg)
{
    AnswerNoData(msg);
    return kResultOk;
}

uint32_t UploadLogThenBroadcast(TagMsgBlock *msg)
{
    // Only a failure is broadcast from here; the result is returned unchanged either way.
    const uint32_t ret = OmNmsProcUploadLog(msg);
    if (ret != kResultOk) {
        (void)UploadLogBroadcastResult(ret);
    }
    return ret;
}

// The requests that wait on a server, run by the transfer worker. The diagnosis result belongs
// to the device-information transfer and follows it there.
NmsTransferHandler TransferHandlerOf(uint32_t msgId)
{
    // An id listed here goes to the worker and never reaches the switch in OmNmsRestMsgProc; null
    // means that the REST task handles it itself. A handler that waits on a server belongs here,
    // or it would hold up the messages behind it.
    switch (msgId) {
        case 0x02211117u:
            return NmsRestProcGetCertVersion;
        case 0x02211118u:
            return NmsRestProcUpdateCert;
        case 0x0221111Au:
            return UploadLogThenBroadcast;
        case 0x0221112Au:
            return NmsRestProcUploadDeviceInfo;
        case NMS_MSG_DIAG_UPLOAD_DEVICE_INFO:
            return OmNmsProcLocalDiagResult;
        case 0x0221112Du:
            return NmsRestIdMgrGetUploadLog;
        case 0x0221112Fu:
            return OmNmsProcArdenhallVerifyCode;
        case 0x0221111Bu:
            return NmsRestProcGetUpgradeInfo;
        default:
            return nullptr;
    }
}

}  // namespace

// Returns false and leaves *value alone when the key can't be read. An empty setting still counts
// as read, so callers that need a number rely on ParseUnsigned to refuse it.
bool NmsReadConfigText(const char *key, std::string *value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    if (VyraOmConfigcopyStr2Key(&item, key) != 0) {
        return false;
    }
    if (VyraOmConfigStringGet(&item) != 0u) {
        return false;
    }
    // The stored length is not taken on trust: it is limited to one less than the field, and
    // strnlen then stops at an earlier NUL.
    const size_t n = item.value.len < sizeof(item.value.data) ? item.value.len : sizeof(item.value.data) - 1u;
    value->assign(item.value.data, strnlen(item.value.data, n));
    return true;
}

extern "C" int OmNmsRestMsgProc(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "OmNmsRestMsgProc para err");
        return static_cast<int>(kResultNoMsg);
    }
    if (!NmsCheckMsgPermission(msg, "OmNmsRestMsgProc")) {
        return static_cast<int>(kResultFail);
    }
    const NmsTransferHandler transfer = TransferHandlerOf(msg->msgId);
    if (transfer != nullptr) {
        // A return of 0 means only that the request was queued; its outcome is known later on the
        // worker. The message is not touched here after queueing. If it can't be queued, no
        // handler will run, so a synchronous sender is answered at once.
        if (!NmsRestQueueTransfer(msg, transfer)) {
            AnswerNoData(msg);
            return static_cast<int>(kResultFail);
        }
        return static_cast<int>(kResultOk);
    }
    uint32_t ret = kResultOk;
    switch (msg->msgId) {
        case 0x02211116u:
            ret = NmsRestProcSetTlsVerifyMode(msg);
            break;
        case 0x0221111Cu:
            ret = NmsRestWebsocketCheck(msg);
            // The link is started only when the check let the request through; a refused one
            // already has its answer.
            if (ret == kResultOk) {
                ret = OmNmsWebsocketStartUp(msg);
            }
            break;
        case 0x0221111Du:
            ret = OmNmsWebsocketDestory(msg);
            break;
        case 0x0221111Eu:
            ret = OmNmsWebsocketSubscribe(msg);
            break;
        case 0x0221111Fu:
            ret = OmNmsWebsocketUnsubscribe(msg);
            break;
        case 0x02211120u:
            ret = OmNmsWebsocketSendData(msg);
            break;
        default:
            ret = NoHandling(msg);
            break;
    }
    NMS_LOG(NMS_LOG_INFO, "msg proc:%u, ret:%u", msg->msgId, ret);
    return static_cast<int>(ret);
}

extern "C" int OmNmsRestRecvThread(OsTaskInfo *self)
{
    NMS_LOG(NMS_LOG_INFO, "OmNmsRestRecvThread enter");
    // Runs the message routine of the task under its own name, or under the standard REST task
    // name when no task record is given.
    return static_cast<int>(OsMsgTaskRoutineByName(self != nullptr ? self->name : NMS_REST_TASK_NAME));
}

// ---- Settings ----

extern "C" void OmNmsRestLoadTlsVerifyMode(void)
{
    std::string text;
    // On each failure below the mode in use stays as it is, which is 1, verification on, until
    // something has set it.
    if (!NmsReadConfigText("NMS.SERVERPARAM.VERIFYMODE", &text)) {
        NMS_LOG(NMS_LOG_ERROR, "OmNmsRestLoadTlsVerifyMode VyraOmConfigStringGet error");
        return;
    }
    uint32_t mode = 0u;
    if (!ParseUnsigned(text.c_str(), &mode)) {
        NMS_LOG(NMS_LOG_ERROR, "OmNmsRestLoadTlsVerifyMode parse error");
        return;
    }
    if (mode >= 2u) {
        NMS_LOG(NMS_LOG_ERROR, "verifyMode is error, use default");
        return;
    }
    g_verifyMode.store(mode);
    NMS_LOG(NMS_LOG_INFO, "verifyMode %u", mode);
}

extern "C" void OmNmsRestConfigCallBack(uint32_t msgId, uint32_t, uint32_t, ConfigCollections *changed)
{
    if (msgId != VYRA_OM_CONFIG_NOTIFY) {
        return;
    }
    // An empty list may come with a null item pointer; only a positive count needs the array.
    if (changed == nullptr || (changed->count > 0u && changed->item == nullptr)) {
        NMS_LOG(NMS_LOG_ERROR, "OmNmsRestConfigCallBack input is null");
        return;
    }
    for (uint32_t i = 0; i < changed->count; ++i) {
        const ConfigCollectionItem &item = changed->item[i];
        // The comparison is limited to the key field, so a key without a terminator is not read
        // past its end. If the key occurs more than once, the last value that parses wins.
        if (item.key[0] == '\0' || std::strncmp(item.key, "NMS.SERVERPARAM.VERIFYMODE", sizeof(item.key)) != 0) {
            continue;
        }
        uint32_t mode = 0u;
        // The order of the tests matters: the first value is touched only once it is known to
        // exist. The temporary string lives until the whole condition is evaluated, so its c_str()
        // stays valid during the parse.
        if (item.valueCount == 0u || item.vals == nullptr ||
            !ParseUnsigned(std::string(item.vals[0].data, strnlen(item.vals[0].data, sizeof(item.vals[0].data))).c_str(),
                           &mode)) {
            NMS_LOG(NMS_LOG_ERROR, "verifyMode parse error");
            continue;
        }
        // Any parsed value is taken: every non-zero mode verifies the server.
        g_verifyMode.store(mode);
        NMS_LOG(NMS_LOG_INFO, "verifyMode %u", mode);
    }
}

extern "C" void OmNmsRestSetTlsVerifyMode(uint32_t mode, bool save)
{
    NMS_LOG(NMS_LOG_INFO, "TlsVerifyMode:%u", mode);
    // The new mode applies to requests filled from now on, before and regardless of the saving
    // below. If saving fails, this process keeps the new mode while the stored one stays old.
    g_verifyMode.store(mode);
    if (!save) {
        return;
    }
    // The largest 32-bit value has 10 digits, so 16 bytes leave room to spare.
    char text[16];
    if (std::snprintf(text, sizeof(text), "%u", mode) <= 0) {
        NMS_LOG(NMS_LOG_ERROR, "VyraAiSetOMConfigInt32 sprintf_s failed : %d", -1);
        return;
    }
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    // The setting is written only after both key and value were copied in; the chain stops at the
    // first failure.
    if (VyraOmConfigcopyStr2Key(&item, "NMS.SERVERPARAM.VERIFYMODE") != 0 ||
        VyraOmConfigcopyStr2Val(&item.value, text) != 0 || VyraOmConfigStringSet(item) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmConfigStringSet failed");
    }
}

extern "C" bool OmNmsRestGetTlsVerifyMode(void) { return g_verifyMode.load() != 0u; }

// Returns 2 with cfg unchanged when either setting can't be read or the address does not fit with
// its NUL; otherwise fills both members and returns 0.
uint32_t OmRestConfigGetServerInfo(NmsServerCfg *cfg)
{
    if (cfg == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "serverCfg is null");
        return 2u;
    }
    std::string addr;
    std::string port;
    if (!NmsReadConfigText("Conf.ServerParam.addr", &addr) || !NmsReadConfigText("Conf.ServerParam.smcPort", &port)) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestConfigGetServerInfo VyraOmConfigStringGet error");
        return 2u;
    }
    if (addr.size() >= sizeof(cfg->addr)) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestConfigGetServerInfo strcpy_s error");
        return 2u;
    }
    std::memcpy(cfg->addr, addr.c_str(), addr.size() + 1u);
    uint32_t value = 0u;
    // A port that does not parse is not an error for the caller: value stays 0 and the default
    // below applies. So "8443" gives 8443, while "abc" and "0" both give 443.
    if (!ParseUnsigned(port.c_str(), &value)) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestConfigGetServerInfo parse port error");
    }
    cfg->port = value;
    if (cfg->port == 0u) {
        NMS_LOG(NMS_LOG_INFO, "serverCfg.port is 0, use default port");
        cfg->port = 443u;
    }
    return 0u;
}

// Each failure yields 1, which makes NmsCipherList choose the strict suites. Only a setting that
// parses as 0 leads to the longer list.
extern "C" uint32_t CwmpGetTlsSafeMode(void)
{
    std::string text;
    uint32_t mode = 0u;
    if (!NmsReadConfigText("Conf.SecurityParam.tlsSafeMode", &text)) {
        NMS_LOG(NMS_LOG_ERROR, "CwmpGetTlsSafeMode VyraOmConfigStringGet error");
        return 1u;
    }
    if (!ParseUnsigned(text.c_str(), &mode)) {
        NMS_LOG(NMS_LOG_ERROR, "CwmpGetTlsSafeMode parse error");
        return 1u;
    }
    return mode;
}

// A missing or unreadable setting allows the websocket, but a readable one must be exactly 1: "0"
// and "2" both turn it off.
extern "C" bool OmNmsRestEnableWebsocket(void)
{
    std::string text;
    uint32_t on = 0u;
    if (!NmsReadConfigText("Conf.ConfParam.enableWebsocket", &text)) {
        NMS_LOG(NMS_LOG_ERROR, "OmNmsRestEnableWebsocket VyraOmConfigStringGet error");
        return true;
    }
    if (!ParseUnsigned(text.c_str(), &on)) {
        NMS_LOG(NMS_LOG_ERROR, "OmNmsRestEnableWebsocket parse error");
        return true;
    }
    return on == 1u;
}

// ---- Login events ----

extern "C" int NmsRestLoginEventProc(uint32_t event, void *data)
{
    NMS_LOG(NMS_LOG_INFO, "login eventId:%u", event);
    // The return value is 0 for an event that was taken, 1 when its data is null and 2 for events
    // not handled here.
    if (event == kLoginAuthResult) {
        if (data == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "VyraLoginAuthResult is null");
            return 1;
        }
        uint32_t errCode = 0u;
        std::memcpy(&errCode, data, sizeof(errCode));
        LoginCertInfo cert;
        // Copied bytewise since offset 2770 is not a multiple of four. The sizes are not passed
        // along with the event, so they can't be checked here.
        std::memcpy(&cert, static_cast<const uint8_t *>(data) + kLoginCertOffset, sizeof(cert));
        // Each text is terminated in the local copy, because the log below and the one in
        // NmsRestIsTrustCert print these fields without a length limit.
        cert.commonName[sizeof(cert.commonName) - 1u] = '\0';
        cert.issuer[sizeof(cert.issuer) - 1u] = '\0';
        cert.serialNumber[sizeof(cert.serialNumber) - 1u] = '\0';
        cert.further[sizeof(cert.further) - 1u] = '\0';
        cert.notBefore[sizeof(cert.notBefore) - 1u] = '\0';
        cert.notAfter[sizeof(cert.notAfter) - 1u] = '\0';
        NMS_LOG(NMS_LOG_INFO, "login auth errCode:%u, issuer:%s, cn:%s, serial:%s", errCode, cert.issuer,
                cert.commonName, cert.serialNumber);
        // The lock covers only the assignment, as copying and logging are already done. A transfer
        // thread therefore compares against the old identity or the new one, never a mixture.
        std::lock_guard<std::mutex> hold(g_trustMu);
        g_trustedCert = cert;
        return 0;
    }
    if (event == kLoginServerChanged) {
        return 0;
    }
    if (event == kLoginTrustCert) {
        if (data == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "LoginTrustCertMsg is null");
            return 1;
        }
        uint32_t errCode = 0u;
        std::memcpy(&errCode, data, sizeof(errCode));
        std::lock_guard<std::mutex> hold(g_trustMu);
        // An error code of 0 records the consent; any other value withdraws it, and
        // NmsRestIsTrustCert then refuses every certificate.
        g_isTrustCert = errCode == 0u ? 1u : 0u;
        return 0;
    }
    return 2;
}

// The trusted identity's further text carries the SHA-256 fingerprint of the certificate (the
// transfer library fills it from the DER bytes), so a certificate minted with the same names,
// serial and validity but another key never matches.
extern "C" bool NmsRestIsTrustCert(const LoginCertInfo *cert)
{
    if (cert == nullptr) {
        return false;
    }
    // Held through the whole comparison so that flag and identity belong together. The mutex is
    // not recursive, so this must not be called while g_trustMu is held.
    std::lock_guard<std::mutex> hold(g_trustMu);
    NMS_LOG(NMS_LOG_INFO, "g_isTrustCert:%u", static_cast<unsigned>(g_isTrustCert));
    NMS_LOG(NMS_LOG_INFO, "cerIssure:%.256s", cert->issuer);
    NMS_LOG(NMS_LOG_INFO, "trust cerIssure:%s", g_trustedCert.issuer);
    auto same = [](const char *a, const char *b, size_t n) { return strncmp(a, b, n) == 0; };
    // An empty fingerprint text never matches; otherwise two empty fields would compare as equal.
    // All six texts must agree, so a renewed certificate with new validity dates needs a new
    // consent.
    const bool match = g_isTrustCert == 1u && g_trustedCert.further[0] != '\0' &&
                       same(cert->commonName, g_trustedCert.commonName, sizeof(cert->commonName)) &&
                       same(cert->issuer, g_trustedCert.issuer, sizeof(cert->issuer)) &&
                       same(cert->serialNumber, g_trustedCert.serialNumber, sizeof(cert->serialNumber)) &&
                       same(cert->further, g_trustedCert.further, sizeof(cert->further)) &&
                       same(cert->notBefore, g_trustedCert.notBefore, sizeof(cert->notBefore)) &&
                       same(cert->notAfter, g_trustedCert.notAfter, sizeof(cert->notAfter));
    NMS_LOG(NMS_LOG_INFO, match ? "cmp true" : "cmp false");
    return match;
}

/*
 * The mirror session's control side: the application's request decided by the device's mirror
 * authorisation mode and trust state, the start/stop request 50003 to the device, its answer
 * 51003 with the keys, multiplex ids and the multicast decision, the device's release (52001),
 * trust notice (62000) and key update (43000, answered by 44000), the session's close, and the
 * two tables that turn device reasons into the application's codes.
 *
 * Keys from the device are taken only whole: a key, IV or additional data whose decoded length
 * is not the field's refuses the whole update, and every decoded copy is wiped.
 */
#include <arpa/inet.h>
#include <json/json.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "conference_family.h"
#include "projection_client_capture.h"
#include "ctrl_frame.h"
#include "https_session.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_codec_types.h"

namespace {

constexpr uint32_t kEventMirrorChannelOpening = 300u;
constexpr uint32_t kEventMirrorClosing = 303u;
constexpr uint32_t kEventMirrorChannelDeleted = 304u;
constexpr uint32_t kMirrorStartedBroadcast = 65618u;
constexpr uint32_t kMirrorStoppedBroadcast = 65619u;
constexpr uint32_t kCmdStart = 1u;
constexpr uint32_t kCmdStop = 0u;
constexpr uint32_t kJsonMax = 1024u;
constexpr uint32_t kKeyTextMax = 128u;
constexpr uint32_t kKeyLen = 32u;
constexpr uint32_t kIvLen = 16u;
constexpr uint32_t kAadLen = 16u;
constexpr uint32_t kByomSpeakerPauseMs = 200u;
constexpr uint32_t kDefaultMirrorWidth = 1920u;
constexpr uint32_t kDefaultMirrorHeight = 1080u;
constexpr uint32_t kNoValue = 0xFFFFFFFFu;
/* Multicast group range the device may name (host order): 224.0.1.0 .. 239.255.255.255. */
constexpr uint32_t kMulticastLow = 0xE0000100u;
constexpr uint32_t kMulticastHigh = 0xEFFFFFFFu;

std::atomic<uint32_t> g_capsWaitMs{3000u};
std::atomic<uint32_t> g_multicastMode{0};
std::atomic<uint32_t> g_receiving{0};
std::atomic<uint32_t> g_renderBound{0};

/* The watch of a running mirror: ticks without frames, ticks before the first frame (-1 once
 * one came), and the bandwidth last computed and last asked of the device. */
constexpr uint32_t kStatTextLen = 1024u;
constexpr uint32_t kParamFrameRate = 0x2030000u;
constexpr uint32_t kParamRtpChannel = 0x3000000u;
constexpr int32_t kFirstFrameMulticastTick = 4;
constexpr int32_t kFirstFrameGiveUpTick = 29;
constexpr uint32_t kNoStreamTicks = 10u;
constexpr uint32_t kFirstBandwidth = 4096u;
constexpr uint32_t kBandwidthFloor = 2048u;
constexpr uint32_t kReasonNoFirstFrame = 108u;
constexpr uint32_t kReasonMulticastDetect = 109u;

struct WatchState {
    uint32_t noFrameTicks = 0;
    int32_t firstFrameTicks = 0;
    uint32_t lastBandwidth = 0;
    uint32_t lastSent = 0;
    bool sentSet = false;
};

std::mutex &WatchLock()
{
    static std::mutex *lock = new std::mutex;
    return *lock;
}

WatchState &Watch()
{
    static WatchState *w = new WatchState;
    return *w;
}

uint32_t ReadStreamStat(uint32_t stream, uint32_t type, uint32_t (*parse)(const char *, size_t, uint32_t *))
{
    if (stream == kNoValue) {
        return 0u;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[kStatTextLen]());
    if (!text || VyraMediaStreamGetParam(stream, type, text.get(), kStatTextLen) != 0) {
        return 0u;
    }
    text[kStatTextLen - 1u] = '\0';
    uint32_t value = 0u;
    if (parse(text.get(), strnlen(text.get(), kStatTextLen), &value) != 0u) {
        return 0u;
    }
    return value;
}

std::mutex &CloseLock()
{
    static std::mutex *lock = new std::mutex; /* the reader thread may close until exit */
    return *lock;
}

struct ReasonRow {
    uint32_t reason;
    uint32_t code;
};

/* Device reasons told as event 203. */
const ReasonRow kMirrorReasons[] = {{3, 406},   {7, 412},   {8, 421},   {14, 432},  {102, 418},
                                    {103, 419}, {104, 420}, {106, 428}, {108, 417}, {109, 438}};
/* Results told as the error event; 107 gives 41, a value the application knows. */
const ReasonRow kErrorReasons[] = {{1, 404},  {2, 405},  {3, 406},   {4, 407},   {5, 408},   {6, 409},  {9, 424},
                                   {10, 423}, {12, 439}, {13, 434},  {14, 432},  {15, 432},  {16, 431}, {17, 500},
                                   {18, 426}, {19, 440}, {100, 410}, {101, 411}, {105, 422}, {107, 41}};

template <size_t N>
uint32_t Lookup(const ReasonRow (&table)[N], uint32_t reason)
{
    for (const ReasonRow &row : table) {
        if (row.reason == reason) {
            return row.code;
        }
    }
    return 0u;
}

ProjectionMirrorStatusCallback ReceiveCallback(void)
{
    return ProjectionClientMirrorStatusCallback();
}

void SetReceiving(uint32_t on)
{
    ProjectionMirrorStatusCallback cb = ReceiveCallback();
    if (cb != nullptr) {
        cb(on);
    }
    g_receiving.store(on);
}

bool ParseBody(const uint8_t *data, uint32_t length, Json::Value *root)
{
    const ConfJsonResult parsed = ConfParseDeviceJson(data, length, root);
    if (parsed == ConfJsonResult::kNoText) {
        PC_LOGE("json string is null");
        return false;
    }
    if (parsed != ConfJsonResult::kOk) {
        PC_LOGE("json parse failed");
        return false;
    }
    return true;
}

/* An unsigned member, kNoValue when missing or not unsigned. */
uint32_t UnsignedOr(const Json::Value &root, const char *key, uint32_t fallback)
{
    const Json::Value *v = root.find(key, key + std::strlen(key));
    if (v == nullptr || !v->isUInt()) {
        return fallback;
    }
    return v->asUInt();
}

/* Base64 of a key field decoded into exactly want bytes; false otherwise (nothing copied). */
bool DecodeKeyField(const char *text, uint8_t *out, uint32_t want)
{
    uint8_t *decoded = nullptr;
    uint32_t len = 0;
    if (!ProjectionHttpsBase64Decode(text, static_cast<uint32_t>(std::strlen(text)), &decoded, &len) ||
        decoded == nullptr || len == 0u) {
        PC_LOGE("decode Key failed !");
        delete[] decoded;
        return false;
    }
    const bool ok = len == want;
    if (ok) {
        std::memcpy(out, decoded, want);
    } else {
        PC_LOGE("[Mirror] key field of %u bytes refused, %u expected", len, want);
    }
    OPENSSL_cleanse(decoded, len);
    delete[] decoded;
    return ok;
}

struct KeyTexts {
    char key[kKeyTextMax + 1u];
    char iv[kKeyTextMax + 1u];
    char aad[kKeyTextMax + 1u];
    ~KeyTexts() { OPENSSL_cleanse(this, sizeof(*this)); }
};

/* Reads "key", "IV" and "aad"; 0 when all three are texts of at most 128 characters. */
uint32_t ReadKeyTexts(const Json::Value &root, KeyTexts *t)
{
    uint32_t rc = ProjectionClientJsonGetString(root, "key", sizeof("key"), t->key, sizeof(t->key));
    rc |= ProjectionClientJsonGetString(root, "IV", sizeof("IV"), t->iv, sizeof(t->iv)) << 1;
    rc |= ProjectionClientJsonGetString(root, "aad", sizeof("aad"), t->aad, sizeof(t->aad)) << 2;
    return rc;
}

/* Decodes the three texts and, only when every field has its exact length, replaces the mirror
 * crypto context (the key set the mirror stream's crypto record is built from). */
bool StoreStreamKeys(const KeyTexts &t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return false;
    }
    struct Decoded {
        uint8_t key[kKeyLen];
        uint8_t iv[kIvLen];
        uint8_t aad[kAadLen];
        ~Decoded() { OPENSSL_cleanse(this, sizeof(*this)); }
    } d;
    if (!DecodeKeyField(t.key, d.key, kKeyLen) || !DecodeKeyField(t.iv, d.iv, kIvLen) ||
        !DecodeKeyField(t.aad, d.aad, kAadLen)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
    MediaKeyBlock &b = m->mirrorKeyBlock;
    OPENSSL_cleanse(&b, sizeof(b));
    b.index = -1;
    /* The device hands one key; both entries of the stream's record carry it. */
    std::memcpy(b.key[0], d.key, kKeyLen);
    std::memcpy(b.key[1], d.key, kKeyLen);
    b.index = 0;
    std::memcpy(b.iv, d.iv, kIvLen);
    std::memcpy(b.aad, d.aad, kAadLen);
    return true;
}

void ReportMirrorStopped(uint32_t result)
{
    (void)ProjectionClientPostEvent(CORVALINK_ON_STOP_MIRROR_CONTROL, 0u, result, 0u, nullptr, 0u, 1u);
}

/* Leaves the mirroring state: connected again, the subscribers told. */
void EndMirroringState(void)
{
    if (GetAirStatus() == PROJECTION_C_STATUS_MIRRORING) {
        SetAirStatus(PROJECTION_C_STATUS_CONNECT);
        (void)ProjectionClientNotifySubscriber(kMirrorStoppedBroadcast, nullptr, 0u);
    }
}

uint32_t SendRequest(void)
{
    const uint32_t ret = ProjectionClientSendImageCtlBoardReq(kCmdStart);
    if (ret != 0u) {
        PC_LOGE("MirrorCastRequest failed: [%u]", ret);
        return 1u;
    }
    return 0u;
}

uint32_t StartByMode(ProjectionClientTcpGlbMngr *m, ProjectionClientGlbCfg *cfg, uint32_t mode)
{
    const bool direct = m->isMirrorAuthed.load() == 1u;
    switch (mode) {
        case 0u: {
            const bool flag = cfg->mirrorAuthorisation != 0u;
            if (flag && direct) {
                return SendRequest();
            }
            const uint32_t status = flag ? m->trust.mirrorTrustStatus.load() : m->trust.byomTrustStatus.load();
            if (status == CONF_TRUST_REFUSED) {
                ProjectionClientNotifyErrorReason(105u);
                return 0u;
            }
            if (status == CONF_TRUST_TRUSTED) {
                PC_LOGI("[Mirror][50003], cur status is [%d]", static_cast<int>(status));
                return SendRequest();
            }
            PC_LOGI("[Mirror][60000], cur status is [%d]", static_cast<int>(status));
            if (flag) {
                ProjectionClientNotifyErrorReason(107u);
            }
            return ProjectionRequestTrust(CONF_TRUST_CMD_MIRROR);
        }
        case 1u:
        case 3u:
            return direct ? SendRequest() : ProjectionRequestTrust(CONF_TRUST_CMD_MIRROR);
        case 2u:
            return SendRequest();
        default:
            PC_LOGE("invalid auth mode %d", static_cast<int>(mode));
            return 1u;
    }
}

uint32_t RequestMirrorByAuthMode(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || cfg == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    if (m->reconnectCount.load() != 0u) {
        (void)ProjectionClientNotifyMirrorWhenReconnect();
        return 0u;
    }
    if (GetAirStatus() == PROJECTION_C_STATUS_SEND) {
        PC_LOGI("[Mirror] Mirroring screen is prohibited during screen casting.");
        ProjectionClientNotifyErrorReason(2u);
        PC_LOGI("GetAirStatus is %d", static_cast<int>(GetAirStatus()));
        return 0u;
    }
    if (m->devCap.imageCtl0.load() == 0u || m->devCap.imageCtl1.load() != 0u) {
        const uint32_t mode = m->mirrorControlType.load();
        PC_LOGI("req mirror auth mode %d", static_cast<int>(mode));
        if (m->trust.byomTrustStatus.load() != CONF_TRUST_BUSY) {
            (void)StartByMode(m, cfg, mode);
        } else if (m->trust.trustBusyCmd.load() == CONF_TRUST_CMD_BYOM) {
            const uint32_t ret = ProjectionClientNotifyDiscoverResult(kMirrorErrTrustBusy, nullptr,
                                                                      CORVALINK_ON_ERROR_NOTIFY);
            PC_LOGI("Notify error code reason: result [%u]", ret);
        }
    } else {
        PC_LOGE("[Mirror] Open failed, Reason: MIRROR CAST SWITCH OFF !");
        ProjectionClientNotifyErrorReason(6u);
    }
    return 0u;
}

uint32_t StopMirrorControl(uint32_t id)
{
    PC_LOGI("[Mirror][50003] StopMirrorControl ulMsgID: %d", static_cast<int>(id));
    (void)ProjectionClientSendImageCtlBoardReq(kCmdStop);
    CloseMirrorSession();
    ReportMirrorStopped(0u);
    (void)ProjectionClientWithMirrorBlock([](MirrorBasic &b) { b.stopRequested = 1u; });
    return 0u;
}

/* Opens the mirror's receive side: the receive status, event 300, the decoder stream. */
uint32_t OpenMirrorChannel(void)
{
    PC_LOGI(" OpenMirrorChannel [In]");
    if (ProjectionClientGetHttpsClientGlbMngr() == nullptr || ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("httpClientGlbMngr or corvalinkGlbMngr is null");
        return 1u;
    }
    if (g_receiving.load() != 1u) {
        SetReceiving(1u);
        PC_LOGI("start mirror receive thread success.");
    }
    (void)ProjectionClientPostEvent(kEventMirrorChannelOpening, 0u, 0u, 0u, nullptr, 0u, 1u);
    const uint32_t ret = ProjectionClientOpenMirrorChannel();
    if (ret != 0u) {
        PC_LOGE("AirCM_OpenChannel fail: %u", ret);
        return 8u;
    }
    const uint32_t watch = StartTimerforRealTimeDecFrame();
    if (watch != 0u) {
        PC_LOGE("StartTimerforRealTimeDecFrame fail: %u", watch);
        return 1u;
    }
    PC_LOGI("MediaOpenDecoder [Out]");
    return 0u;
}

/* The multicast decision and the stream's opening (the rest of a successful 51003). */
void MirrorStreamRequest(const Json::Value &root)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (h == nullptr || m == nullptr) {
        return;
    }
    char castIp[kKeyTextMax + 1u] = {0};
    if (ProjectionClientJsonGetString(root, "castIp", sizeof("castIp"), castIp, sizeof(castIp)) != 0u) {
        PC_LOGE("[Mirror][51003] Multicast info invalid, rc: %d", 1);
    }
    const uint32_t port = UnsignedOr(root, "castPort", 0u) & 0xFFFFu;
    const uint32_t network = UnsignedOr(root, "transNetwork", 1u) & 0xFFFFu;
    struct in_addr addr;
    const bool parsed = inet_pton(AF_INET, castIp, &addr) == 1;
    const uint32_t host = parsed ? ntohl(addr.s_addr) : 0u;
    const bool group = parsed && host >= kMulticastLow && host <= kMulticastHigh;
    PC_LOGI("[Mirror][51003] Multicast Supported: Remote [%s], Is Multicast Addr [%d]",
            network != 0u ? "True" : "False", group ? 1 : 0);
    if (group && network != 0u && m->isMultiCast.load() != 0u) {
        g_multicastMode.store(1u);
        std::lock_guard<std::mutex> guard(h->textLock);
        std::memcpy(h->castIp, castIp, sizeof(castIp) < sizeof(h->castIp) ? sizeof(castIp) : sizeof(h->castIp));
        h->castIp[sizeof(h->castIp) - 1u] = '\0';
        h->castPort = port;
    } else {
        g_multicastMode.store(0u);
        std::lock_guard<std::mutex> guard(h->textLock);
        h->castPort = 0u;
    }
    (void)OpenMirrorChannel();
    PC_LOGI("[Mirror] MirrorStreamRequest in!");
    const uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_MIRROR_STREAM_REQ, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] dev mirror stream req fail",
                static_cast<int>(CTRL_MSG_CLT_MIRROR_STREAM_REQ));
    }
    if (GetAirStatus() == PROJECTION_C_STATUS_MIRRORING) {
        uint32_t size[2] = {kDefaultMirrorWidth, kDefaultMirrorHeight};
        ProjectionMirrorCaps caps{};
        if (MirrorCastDecodeCaps(&caps)) {
            size[0] = caps.width;
            size[1] = caps.height;
        } else {
            PC_LOGE("ProjectionClientGetGlbCfg nullptr");
        }
        (void)ProjectionClientPostEvent(CORVALINK_ON_START_MIRROR_CONTROL, 0u, 0u, 0u, size, sizeof(size), 1u);
        PC_LOGI("remoteOpenMsg, mirrorcastsize (%d, %d)", static_cast<int>(size[0]), static_cast<int>(size[1]));
    }
}

void CloseOpenByomDevices(ProjectionClientTcpGlbMngr *m)
{
    const uint32_t flags = m->byom.flags.load();
    if ((flags & BYOM_FLAG_CAMERA) != 0u) {
        (void)ProjectionByomCloseDevice(BYOM_DEV_CAMERA);
    }
    if ((flags & BYOM_FLAG_MIC) != 0u) {
        (void)ProjectionByomCloseDevice(BYOM_DEV_MIC);
    }
    if ((flags & BYOM_FLAG_SPEAKER) != 0u) {
        (void)ProjectionByomCloseDevice(BYOM_DEV_SPEAKER);
        ProjectionClientFrameSleep(kByomSpeakerPauseMs);
    }
}

void MirrorStarted(const Json::Value &root)
{
    KeyTexts t;
    const uint32_t rc = ReadKeyTexts(root, &t);
    if (rc != 0u) {
        PC_LOGE("[Mirror][51003] Multicast info invalid, rc: %d", static_cast<int>(rc));
    } else if (!StoreStreamKeys(t)) {
        PC_LOGE("[Mirror][51003] stream keys refused, the previous keys stay");
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    SetAirStatus(PROJECTION_C_STATUS_MIRRORING);
    (void)ProjectionClientNotifySubscriber(kMirrorStartedBroadcast, nullptr, 0u);
    (void)ProjectionClientWithMirrorBlock([](MirrorBasic &b) { b.stopRequested = 0u; });
    CloseOpenByomDevices(m);
    const uint32_t rtp = UnsignedOr(root, "rtpMirrorEncMultiplexId", 0u) & 0xFFFFu;
    const uint32_t rtcp = UnsignedOr(root, "rtcpMirrorEncMultiplexId", 0u) & 0xFFFFu;
    (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        b.decoder.rtpMultiplexId = static_cast<uint16_t>(rtp);
        b.decoder.rtcpMultiplexId = static_cast<uint16_t>(rtcp);
    });
    PC_LOGI("[Mirror][51003] Multiplex: Id [%u/%u], Serial [%u/%u]", rtp, rtcp, (rtp >> 3) & 0x7Fu,
            (rtcp >> 3) & 0x7Fu);
    MirrorStreamRequest(root);
}

void MirrorStoppedByDevice(uint32_t result)
{
    if (GetAirStatus() == PROJECTION_C_STATUS_MIRRORING) {
        SetAirStatus(PROJECTION_C_STATUS_CONNECT);
        if (result == kMirrorReasonNetwork) {
            PC_LOGI("Notify close mirror by network");
            (void)ProjectionClientNotifyMirrorReason(kMirrorReasonNetwork);
        } else {
            ReportMirrorStopped(0u);
        }
        (void)ProjectionClientNotifySubscriber(kMirrorStoppedBroadcast, nullptr, 0u);
    }
    CloseMirrorSession();
    (void)ProjectionClientWithMirrorBlock([](MirrorBasic &b) { b.stopRequested = 0u; });
    PC_LOGI("[Mirror] Notify result >>> Stop!");
    ProjectionClientVDevUpdate(1u, 1u, 1u);
}

uint32_t SendKeyUpdateAnswer(uint32_t result, const char *keyText)
{
    Json::Value doc(Json::objectValue);
    doc["rootType"] = "mirrorKeyUpdateRsp";
    doc["result"] = result;
    doc["token"] = "";
    doc["key"] = keyText;
    std::string text = ConfCompactJson(doc);
    uint32_t ret = 0u;
    if (text.size() > kJsonMax - 1u) {
        PC_LOGE("jsonString maxLength is not enough");
        PC_LOGE("[44000] Make json string failed, return = %u", 1u);
        ret = 1u;
    } else if (ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_MIRROR_KEY_UPDATE_RSP, 0u,
                                                  static_cast<uint32_t>(text.size()), text.data()) != 0u) {
        PC_LOGE("[44000] Send Ctrl Message To Dev failed [ACK] !");
        ret = 1u;
    }
    OPENSSL_cleanse(&text[0], text.size());
    PC_LOGI("[44000] Mirror Key Update Rsp, result [%u]", result);
    return ret;
}

}  // namespace

/* ---- reason tables ---- */

void ProjectionClientNotifyErrorReason(uint32_t reason)
{
    const uint32_t code = Lookup(kErrorReasons, reason);
    if (code == 0u) {
        PC_LOGE("Notify error reason code is invalid.");
        return;
    }
    (void)ProjectionClientNotifyDiscoverResult(code, nullptr, CORVALINK_ON_ERROR_NOTIFY);
    PC_LOGI("Notify error reason: result [%u], enum [%d]", reason, static_cast<int>(code));
}

uint32_t ProjectionClientNotifyMirrorReason(uint32_t reason)
{
    const uint32_t code = Lookup(kMirrorReasons, reason);
    if (code == 0u) {
        PC_LOGE("Notify error reason code is invalid.");
        return 1u;
    }
    PC_LOGI("Notify error reason: result [%u], enum [%d]", reason, static_cast<int>(code));
    return ProjectionClientPostEvent(CORVALINK_ON_CONNECT_RESULT, code, 0u, 0u, nullptr, 0u, 1u);
}

/* ---- requests ---- */

uint32_t ProjectionClientSendImageCtlBoardReq(uint32_t command)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (cfg == nullptr || m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    uint32_t confState = 0;
    uint32_t auxState = 0;
    (void)ProjectionClientTcpGetConfAux(&confState, &auxState);
    (void)ProjectionClientNotifyConfAuxState(confState, auxState);
    PC_LOGI("confState(%d), auxState(%d)", static_cast<int>(confState), static_cast<int>(auxState));
    ProjectionClientSyncMediaCaps();
    uint32_t ret = AirCM_SetMirrorCastCommonCaps();
    if (ret != 0u) {
        PC_LOGE("[Mirror][50003] ProjectionClientSetMirrorCastCommonCaps failed, ret = %u", ret);
        return 1u;
    }
    if (command != kCmdStop) {
        (void)pthread_mutex_lock(&cfg->capsWaitLock);
        const uint32_t received = cfg->byomMediaCapFlag;
        (void)pthread_mutex_unlock(&cfg->capsWaitLock);
        if (received == 0u) {
            PC_LOGI("[IMAGE_CTL_BOARD][50003] Wait for 31005 response!");
            if (ProjectionClientWaitMediaCaps(g_capsWaitMs.load()) != 0u) {
                PC_LOGE("[IMAGE_CTL_BOARD][50003] Open failed, Reason: Wait 31005 timeout !");
                ProjectionClientNotifyErrorReason(19u);
                PC_LOGE("[Mirror][50003] make jsonstring fail");
                return 1u;
            }
        }
    }
    ProjectionMirrorCaps caps{};
    (void)MirrorCastDecodeCaps(&caps);
    Json::Value doc(Json::objectValue);
    doc["cmdID"] = command;
    Json::Value &mirror = doc["mirrorProjectionCaps"];
    Json::Value &video = mirror["videoEncode"];
    video["codecType"] = caps.codec;
    video["resolution"]["width"] = caps.width;
    video["resolution"]["height"] = caps.height;
    video["bandWidth"] = caps.bandwidth;
    video["framerate"] = caps.frameRate;
    mirror["profile"] = caps.profile;
    mirror["level"] = caps.level;
    doc["multicastCaps"]["support"] = m->isMultiCast.load();
    const std::string text = ConfCompactJson(doc);
    if (text.size() >= kJsonMax) {
        PC_LOGE("secure func return fail, ret = %d", 1);
        return 1u;
    }
    PC_LOGI("[Mirror][50003] Json: %s", text.c_str());
    ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ, 0u,
                                             static_cast<uint32_t>(text.size() + 1u), text.c_str());
    if (ret != 0u) {
        PC_LOGE("[Mirror][50003] ProjectionClientSentTlsCtrlMessage fail, ret = %u", ret);
        return 1u;
    }
    return 0u;
}

/* ---- the window of the mirror (internal messages 21 to 23, body: the window index) ---- */

namespace {

uint32_t DecoderStream(uint32_t *width, uint32_t *height)
{
    uint32_t stream = kNoValue;
    if (!ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
            stream = b.decoder.streamId;
            *width = b.decoder.width;
            *height = b.decoder.height;
        })) {
        PC_LOGE("[MIRROR] GetAirMirrorBlock null");
    }
    return stream;
}

uint32_t WindowIndex(const uint8_t *body, uint32_t len, uint32_t *index)
{
    if (body == nullptr || len < sizeof(uint32_t)) {
        PC_LOGE("window index of %u bytes refused", len);
        return 1u;
    }
    std::memcpy(index, body, sizeof(*index));
    return 0u;
}

void StoreRenderIndex(uint32_t index)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h != nullptr) {
        h->renderIndex = index;
    }
}

uint32_t BindRender(const uint8_t *body, uint32_t len)
{
    uint32_t index = 0;
    if (WindowIndex(body, len, &index) != 0u) {
        return 1u;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t stream = DecoderStream(&width, &height);
    if (stream == kNoValue) {
        return 1u;
    }
    StoreRenderIndex(index);
    PC_LOGI("set renderIndex %llu %llu", static_cast<unsigned long long>(index), static_cast<unsigned long long>(len));
    VyraMediaPreviewInfo preview;
    std::memset(&preview, 0, sizeof(preview));
    preview.streamId = stream;
    preview.renderTarget = index;
    preview.width = width;
    preview.height = height;
    uint64_t shown = 0u;
    const int ret = VyraMediaStartStreamPreview(stream, &preview, &shown);
    g_renderBound.store(1u);
    PC_LOGI("BindRender ret[%u] streamId[%#x]", static_cast<uint32_t>(ret), stream);
    return static_cast<uint32_t>(ret);
}

uint32_t UpdateRender(const uint8_t *body, uint32_t len)
{
    uint32_t index = 0;
    if (WindowIndex(body, len, &index) != 0u) {
        return 1u;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t stream = DecoderStream(&width, &height);
    StoreRenderIndex(index);
    PC_LOGI("update renderIndex %llu %llu", static_cast<unsigned long long>(index),
            static_cast<unsigned long long>(len));
    PC_LOGI("SetVideoDecoderParamEx streamId = 0x%x renderIndex = %d", stream, static_cast<int>(index));
    VyraMediaVideoDecoderParamEx param;
    std::memset(&param, 0, sizeof(param));
    param.winHandle = index;
    const int ret = VyraMediaSetVideoDecoderParamEx(stream, &param);
    if (ret != 0) {
        PC_LOGE("VyraMediaSetVideoDecoderParamEx failed ret %u", static_cast<uint32_t>(ret));
        return 1u;
    }
    return 0u;
}

uint32_t UnBindRender(uint32_t len)
{
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t stream = DecoderStream(&width, &height);
    uint32_t ret = 0u;
    if (g_renderBound.load() == 0u) {
        PC_LOGE("[MIRROR] has not bound render");
        ret = 1u;
    }
    VyraMediaStopStreamPreview(stream);
    (void)VyraMediaStopStream(stream);
    StoreRenderIndex(0u);
    g_renderBound.store(0u);
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    PC_LOGI("sessionId  is[%u] ret[%u] ulBodySize[%u]", h != nullptr ? h->mediaSsd : 0u, ret, len);
    return ret;
}

}  // namespace

uint32_t MirrorRenderRequestProc(uint32_t id, const uint8_t *body, uint32_t len)
{
    switch (id) {
        case PROJECTION_MSG_BIND_RENDER:
            return BindRender(body, len);
        case PROJECTION_MSG_UPDATE_RENDER:
            return UpdateRender(body, len);
        case PROJECTION_MSG_UNBIND_RENDER:
            return UnBindRender(len);
        default:
            PC_LOGE("mirror request %u unknown", id);
            return 1u;
    }
}

uint32_t MirrorSessionRequestProc(uint32_t id, const uint8_t *body, uint32_t len)
{
    switch (id) {
        case PROJECTION_MSG_START_REVERSE:
            return RequestMirrorByAuthMode();
        case PROJECTION_MSG_STOP_REVERSE:
            return StopMirrorControl(id);
        default:
            return MirrorRenderRequestProc(id, body, len);
    }
}

/* ---- the session's close ---- */

void CloseMirrorSession(void)
{
    std::lock_guard<std::mutex> guard(CloseLock());
    PC_LOGI("[MIRROR] CloseMirrorSession");
    (void)ProjectionClientPostEvent(kEventMirrorClosing, 0u, 0u, 0u, nullptr, 0u, 1u);
    if (ProjectionClientGetHttpsClientGlbMngr() == nullptr || ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("[MIRROR] httpClientGlbMngr or corvalinkGlbMngr is null");
        return;
    }
    if (g_receiving.load() != 0u) {
        SetReceiving(0u);
        PC_LOGI("close receive thread success.");
    }
    {
        std::lock_guard<std::mutex> watch(WatchLock());
        Watch().noFrameTicks = 0u;
    }
    if (ProjectionClientCloseMirrorChannel() != 0u) {
        return; /* the decoder stays marked open so that a later close retries */
    }
    EndMirroringState();
    PC_LOGI("[MIRROR] MediaCloseDecoder Done.");
}

void ProjectionClientDeleteMirrorChannel(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    const uint32_t ssd = h != nullptr ? h->mediaSsd : 0u;
    PC_LOGI("[MIRROR] Close MediaSsd: %u.", ssd);
    (void)ProjectionClientPostEvent(kEventMirrorChannelDeleted, 0u, 0u, 0u, nullptr, 0u, 1u);
    CloseMirrorSession();
    PC_LOGI("[MIRROR] MediaCloseDecoder success.");
    uint32_t blockId = 0u;
    (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { blockId = b.mediaSessionId; });
    if (blockId != 0u && blockId == ssd) {
        PC_LOGI("[MIRROR] Delete mirror channel, Id: %d", static_cast<int>(ssd));
    } else {
        PC_LOGI("[MIRROR] mirror channel had been deleted, id: %u", ssd);
    }
    if (h != nullptr) {
        h->mediaSsd = 0u;
    }
    if (g_receiving.load() != 0u) {
        SetReceiving(0u);
    }
}

/* ---- device messages ---- */

uint32_t ProjectionClientDealImageCtlBoardResult(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    PC_LOGI("[SIGNAL] rcv [51003]");
    Json::Value root;
    if (!ParseBody(data, length, &root)) {
        return 1u;
    }
    const uint32_t cmd = UnsignedOr(root, "cmdID", kNoValue);
    const uint32_t result = UnsignedOr(root, "result", kNoValue);
    PC_LOGI("[Mirror][51003] result: [%d] cmd: [%d]", static_cast<int>(result), static_cast<int>(cmd));
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr || ProjectionClientGetAppCallback() == nullptr) {
        PC_LOGE("[IMAGE_CTL_BOARD] corvalinkGlbMngr is null or air client has not been inited.");
        return 0u;
    }
    if (cmd == kCmdStop) {
        MirrorStoppedByDevice(result);
    } else if (result != 0u) {
        ProjectionClientNotifyErrorReason(result);
    } else {
        MirrorStarted(root);
    }
    return 0u;
}

uint32_t ProjectionClientDealImageCtlBoardRelease(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    Json::Value root;
    if (!ParseBody(data, length, &root)) {
        return 1u;
    }
    const uint32_t reason = UnsignedOr(root, "reason", kNoValue);
    if (reason == kNoValue || reason > 0x7FFFFFFFu) {
        PC_LOGE("json content error");
        return 1u;
    }
    (void)ProjectionClientNotifyMirrorReason(reason);
    CloseMirrorSession();
    PC_LOGI("[IMAGE_CTL_BOARD] corvalinkGlbMngr stop.");
    return 0u;
}

uint32_t ProjectionClientDealTrustNotice(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    Json::Value root;
    if (!ParseBody(data, length, &root)) {
        return 1u;
    }
    const uint32_t cmd = UnsignedOr(root, "cmdID", 0u);
    PC_LOGI("[IMAGE_CTL_BOARD][62000] Result: [%d]", static_cast<int>(cmd));
    if (cmd == 1u) {
        CloseMirrorSession();
    }
    (void)ProjectionClientPostEvent(CORVALINK_ON_AUTHORIZE_NOTIFY, cmd, 0u, 0u, nullptr, 0u, 1u);
    return 0u;
}

uint32_t ProjectionClientDealMirrorStreamParam(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    const char *text = reinterpret_cast<const char *>(data);
    if (data == nullptr || !ProjectionClientCheckJsonText(text, length)) {
        PC_LOGE("json string is null");
        return 1u;
    }
    uint32_t stream = kNoValue;
    if (!ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { stream = b.decoder.streamId; })) {
        PC_LOGE("[MIRROR] mirrorCastBasic null");
        return 1u;
    }
    /* The device's parameters for its own stream go to the decoder unchanged. */
    const int ret = VyraMediaStreamSetParam(stream, kParamRtpChannel, text);
    PC_LOGI("stream %#x ret %d set param %s", stream, ret, text);
    return ret == 0 ? 0u : 1u;
}

uint32_t MirrorCastKeyUpdateNotify(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    PC_LOGI("[43000] MirrorCastKeyUpdateNotify");
    Json::Value root;
    if (!ParseBody(data, length, &root)) {
        return 1u;
    }
    KeyTexts t;
    const uint32_t rc = ReadKeyTexts(root, &t);
    uint32_t result = 1u;
    if (rc != 0u) {
        PC_LOGE("[43000] Update info invalid, rc: %d", static_cast<int>(rc));
    } else if (StoreStreamKeys(t)) {
        result = 0u;
    } else {
        PC_LOGE("[43000] Update info invalid, rc: %d", 8);
    }
    (void)ProjectionClientApplyMirrorCrypto();
    return SendKeyUpdateAnswer(result, rc == 0u ? t.key : "");
}

/* ---- the watch of a running mirror (one tick a second) ---- */

void MirrorWatchdogReset(void)
{
    std::lock_guard<std::mutex> guard(WatchLock());
    Watch() = WatchState{};
}

void MirrorWatchdogTick(void)
{
    uint32_t stream = kNoValue;
    (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { stream = b.decoder.streamId; });
    /* The service is asked outside the watch's lock: its answers may take their time. */
    const uint32_t frames = ReadStreamStat(stream, kParamFrameRate, ParseStreamFrameRateJson);
    uint32_t loss = ReadStreamStat(stream, kParamRtpChannel, ParseFramerateJson);
    loss = loss > 100u ? 100u : loss;
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    const uint32_t castPort = h != nullptr ? h->castPort : 0u;

    bool sendStop = false;
    uint32_t request = 0u;
    uint32_t previous = 0u;
    {
        std::lock_guard<std::mutex> guard(WatchLock());
        WatchState &w = Watch();
        const bool frameless = frames == 0u;
        const int32_t before = w.firstFrameTicks;
        w.noFrameTicks = frameless ? w.noFrameTicks + 1u : 0u;
        w.firstFrameTicks = frameless && w.firstFrameTicks >= 0 ? w.firstFrameTicks + 1 : -1;
        if (frameless && before == kFirstFrameMulticastTick) {
            if (castPort == 0u) {
                PC_LOGI("pstHttpGlbMngr is null or terminal select unicast");
                return;
            }
            PC_LOGI("[Mirror multicast] mirror control no first frame in 5s, notice multicast detection");
            (void)ProjectionClientNotifyMirrorReason(kReasonMulticastDetect);
        }
        if (frameless && before == kFirstFrameGiveUpTick) {
            PC_LOGE("[Mirror] mirror control no first frame in 30s");
            (void)ProjectionClientNotifyMirrorReason(kReasonNoFirstFrame);
            sendStop = true;
        } else {
            if (w.noFrameTicks >= kNoStreamTicks) {
                PC_LOGI("[Mirror] MirrorCastResetMulticat in!");
                PC_LOGI("[Mirror] MirrorCastResetMulticat out!");
                PC_LOGI("[Mirror] mirror control no stream in 10s");
                (void)ProjectionClientNotifyMirrorReason(kMirrorReasonNoStream);
                w.noFrameTicks = 0u;
            }
            /* The machine's thresholds are percentages (3, 11, 26): it is given the loss
             * percentage, not its tens, which would count every loss below a quarter as clean. */
            uint32_t bandwidth = 0u;
            (void)FlowCtrlBandWidthCalc(loss, &bandwidth);
            if (bandwidth == 0u) {
                bandwidth = w.lastBandwidth;
            }
            if (bandwidth == 0u) {
                bandwidth = kFirstBandwidth;
            } else if (bandwidth <= kBandwidthFloor) {
                bandwidth = kBandwidthFloor;
            }
            if (!w.sentSet) {
                w.lastSent = bandwidth;
                w.sentSet = true;
            }
            if (bandwidth != w.lastSent) {
                previous = w.lastSent;
                request = bandwidth;
                w.lastSent = bandwidth;
            }
            w.lastBandwidth = w.lastSent;
        }
    }
    if (sendStop) {
        (void)ProjectionClientSendImageCtlBoardReq(kCmdStop);
        return;
    }
    if (request != 0u) {
        PC_LOGI("Send  RTCP_RTPFB_TMMBR %d --> %d", static_cast<int>(previous), static_cast<int>(request));
        (void)VyraMediaRequestFlowControl(stream, request);
    }
}

/* ---- entry points of the C API ---- */

void MirrorCastResetMulticat(void)
{
    PC_LOGI("[Mirror] MirrorCastResetMulticat in!");
    PC_LOGI("[Mirror] MirrorCastResetMulticat out!");
    PC_LOGI("[Mirror] mirror control no stream in 10s");
    (void)ProjectionClientNotifyMirrorReason(kMirrorReasonNoStream);
}

void MirrorSyncServerAbility(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return;
    }
    const RemoteDeviceCapabilitys rec = ProjectionClientCurrentDevCaps(m);
    (void)ProjectionClientNotifyRemoteDevCapabilitys(&rec, sizeof(rec));
}

void MirrorRequestIFrame(void)
{
    if (GetAirStatus() != PROJECTION_C_STATUS_MIRRORING) {
        PC_LOGE("pstRtpGlbMngr is null! %u", GetAirStatus());
    }
}

void MirrorSessionRegisterHandlers(void)
{
    const struct {
        uint16_t id;
        CtrlMsgHandler fn;
    } rows[] = {
        {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT, ProjectionClientDealImageCtlBoardResult},
        {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE, ProjectionClientDealImageCtlBoardRelease},
        {PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE, ProjectionClientDealTrustNotice},
        {CTRL_MSG_DEV_MIRROR_STREAM_PARAMETERS, ProjectionClientDealMirrorStreamParam},
        {CTRL_MSG_DEV_MIRROR_KEY_UPDATE, MirrorCastKeyUpdateNotify},
    };
    for (const auto &row : rows) {
        if (CtrlFrameRegisterHandler(row.id, row.fn) != 0u) {
            PC_LOGE("no table entry for device message %u", unsigned{row.id});
        }
    }
    MirrorPenRegisterHandlers();
}

void MirrorStopPreview(void)
{
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t stream = DecoderStream(&width, &height);
    if (stream != kNoValue) {
        VyraMediaStopStreamPreview(stream);
        (void)VyraMediaStopStream(stream);
    }
    StoreRenderIndex(0u);
    g_renderBound.store(0u);
}

bool MirrorSessionMulticastMode(void)
{
    return g_multicastMode.load() != 0u;
}

void MirrorSessionSetMulticastForTest(bool on)
{
    g_multicastMode.store(on ? 1u : 0u);
}

bool MirrorSessionMulticastForTest(void)
{
    return g_multicastMode.load() != 0u;
}

void MirrorSessionSetCapsWaitForTest(uint32_t ms)
{
    g_capsWaitMs.store(ms);
}

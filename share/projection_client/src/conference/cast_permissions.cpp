/*
 * Cast permissions and the smaller exchanges of the control channel: which computers may cast
 * and mirror (36104), the cast-client list (31010), the device's current projection code (36103),
 * the application's cast permission changes (30009) and the multicast test (20017); and the
 * dispatcher's remaining requests: diagnosis, Wi-Fi Direct client, mirror surface, bus
 * broadcasts and the pre-play check.
 */
#include <json/json.h>

#include <cstring>

#include "conference_family.h"
#include "ctrl_frame.h"
#include "session_links.h"

namespace {

// Carries cast permissions between the application and the device. The request procs check a
// posted body and turn it into a control message or a call, while the ConfOn handlers check a
// device text and pass it on or store it in the shared manager record. ConfOnCastPermissionValues
// ties these together: it saves the old permissions, stores the new ones, and compares both to
// decide whether a running share or mirror must end. Requests and device messages run on different
// threads, so the permission fields are read and written through atomic loads and stores.
constexpr uint32_t kCastAuthBodyLen = 12u;
constexpr uint32_t kBroadcastHeadLen = 8u;
constexpr uint32_t kProjectionCodeMax = 64u;
// These three are bits of castAuthValue and combine freely: a value of 5 grants mirroring and sets
// the notice bit, but withholds projection.
constexpr uint32_t kCastAuthMirror = 0x1u;
constexpr uint32_t kCastAuthProjection = 0x2u;
constexpr uint32_t kCastAuthNotice = 0x4u;
constexpr uint32_t kMirrorControlRemote = 2u;
constexpr uint32_t kMirrorStopByPermission = 14u;

/* Every device text body: terminated within at most 8192 bytes. */
bool DeviceText(const uint8_t *data, uint32_t length)
{
    if (data == nullptr) {
        PC_LOGE("data is null.");
        return false;
    }
    // This has to pass before the bytes are used as a C string, because the callers go on to scan,
    // parse or forward them as text.
    if (!ProjectionClientCheckJsonText(reinterpret_cast<const char *>(data), length)) {
        PC_LOGE("check pData failed");
        return false;
    }
    return true;
}

// Tells the application about an empty list through the same call that forwards a real list from
// the device, so the receiver needs no separate case for it.
void ReportEmptyCastList(void)
{
    Json::Value root(Json::objectValue);
    root["count"] = 0;
    root["status"] = 1;
    const std::string text = ConfStyledJson(root);
    (void)ProjectionClientNotifyCastClientList(text.c_str(), static_cast<uint32_t>(text.size() + 1u));
}

}  // namespace

/* ---- Requests of the application (dispatcher task) ---- */

uint32_t ProjectionClientCastAuthProc(uint32_t, const uint8_t *body, uint32_t len)
{
    if (body == nullptr) {
        PC_LOGE("arucBody is nullptr");
        return 1u;
    }
    // The length must match exactly, because three 4-byte fields are read below at offsets 0, 4
    // and 8; a shorter body would be read past its end.
    if (len != kCastAuthBodyLen) {
        PC_LOGE("ulBodySize is invalid %u %u", len, kCastAuthBodyLen);
        return 1u;
    }
    uint32_t clientId = 0;
    int32_t actionType = 0;
    int32_t castAuthValue = 0;
    // Copying the bytes avoids reading integers through a byte pointer that may not be aligned for
    // them.
    std::memcpy(&clientId, body, sizeof(clientId));
    std::memcpy(&actionType, body + 4, sizeof(actionType));
    std::memcpy(&castAuthValue, body + 8, sizeof(castAuthValue));
    Json::Value root(Json::objectValue);
    root["actionType"] = actionType;
    root["castAuthValue"] = castAuthValue;
    root["clientID"] = clientId;
    const std::string text = ConfStyledJson(root);
    // The length is one more than the text so that the terminating zero travels too; a text of 60
    // characters goes out as 61 bytes.
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_CAST_PERMISSION_NOTICE, 0u,
                                                      static_cast<uint32_t>(text.size() + 1u), text.c_str());
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] notify fail", static_cast<int>(CTRL_MSG_CLT_CAST_PERMISSION_NOTICE));
    } else {
        PC_LOGI("send 30009 ret %u, %s", ret, text.c_str());
    }
    return ret;
}

// The message id is the whole request: no body is sent, and the id and body posted by the
// application are ignored.
uint32_t ProjectionClientMulticastDetectProc(uint32_t, const uint8_t *, uint32_t)
{
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_MULTICAST_DETECT_REQ, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] send multicast detect failed, ret[%d]",
                static_cast<int>(CTRL_MSG_CLT_MULTICAST_DETECT_REQ), static_cast<int>(ret));
    }
    return ret;
}

uint32_t ProjectionClientStartDiagnosisProc(uint32_t, const uint8_t *body, uint32_t len)
{
    PC_LOGI("ProjectionClientStartDiagnosisImpl in");
    // Body and length go on as posted, so a null or short body reaches
    // ProjectionClientDiagnosisStart unchecked and its result becomes the result of the request.
    return ProjectionClientDiagnosisStart(body, len);
}

uint32_t ProjectionClientStopDiagnosisProc(uint32_t, const uint8_t *, uint32_t)
{
    PC_LOGI("ProjectionClientStopDiagnosisImpl in");
    return ProjectionClientDiagnosisStop();
}

// Serves both the start and the stop request; the id only selects the log text, and either way the
// request is reported as done.
uint32_t ProjectionClientP2pProc(uint32_t id, const uint8_t *, uint32_t)
{
    PC_LOGI("%s", id == PROJECTION_MSG_START_P2P ? "ProjectionClientStartP2pClient in" : "ProjectionClientStopP2pClient in");
    return 0u;
}

uint32_t ProjectionClientSurfaceInfoProc(uint32_t, const uint8_t *body, uint32_t len)
{
    PC_LOGI("ProjectionClientDealSurfaceInfoImpl in");
    if (body == nullptr) {
        PC_LOGE("surfaceViewInfo is null");
        return 1u;
    }
    // Only null is refused here. The length is handed over with the body, and the result goes back
    // to the poster unchanged.
    uint32_t ret = MirrorDealSurfaceInfo(body, len);
    if (ret == 0u) {
        PC_LOGI("MirrorDealSurfaceInfo succeed, ret %d", static_cast<int>(ret));
    } else {
        PC_LOGE("MirrorDealSurfaceInfo falied, ret %d", static_cast<int>(ret));
    }
    return ret;
}

// The body holds a 4-byte event id, a 4-byte text length and then the text, which is broadcast
// under the name of the main task.
uint32_t ProjectionClientSubscriberProc(uint32_t, const uint8_t *body, uint32_t len)
{
    PC_LOGI("ProjectionClientOsBroadCastImpl in");
    if (body == nullptr) {
        PC_LOGE("broadcastData is null");
        return 1u;
    }
    uint32_t eventId = 0;
    uint32_t textLen = 0;
    // Both copies below need these 8 bytes, and so does the later subtraction: with a len of 4,
    // len - 8 would wrap to 4294967292 and accept nearly every text length. With a len of 20, a
    // text of 12 bytes passes and one of 13 is refused.
    if (len < kBroadcastHeadLen) {
        PC_LOGE("broadcast body of %u bytes is too short", len);
        return 1u;
    }
    std::memcpy(&eventId, body, sizeof(eventId));
    std::memcpy(&textLen, body + 4, sizeof(textLen));
    /* The length word comes from the poster: the text never reaches past the body. */
    if (textLen > len - kBroadcastHeadLen || textLen > static_cast<uint32_t>(INT32_MAX)) {
        PC_LOGE("broadcast text of %u bytes in a body of %u", textLen, len);
        return 1u;
    }
    OsMsgBroadcastInfo info;
    // Clearing the whole structure first leaves zero in every field that is not set below.
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.srcTaskName, PROJECTION_MAIN_TASK, sizeof(PROJECTION_MAIN_TASK));
    info.eventId = eventId;
    info.dataLen = static_cast<int32_t>(textLen);
    // The pointer leads into the request body and no copy is made here, so the body must outlive
    // the broadcast call. An empty text is passed as null with length 0.
    info.data = textLen != 0u ? body + kBroadcastHeadLen : nullptr;
    uint32_t ret = OsMsgBroadcastEvent(&info, 1u);
    if (ret != 0u) {
        PC_LOGE("broad[%d] cast event failed![%#x]", static_cast<int>(eventId), ret);
    }
    PC_LOGI("OsMsgBroadcastEvent id %d ret %d", static_cast<int>(eventId), static_cast<int>(ret));
    // A failed broadcast is only logged; the poster gets 1 only for a malformed body.
    return 0u;
}

// Reconnecting is tested first, so it wins when a mirror is also recorded. In other states no
// notice is sent, and the request still returns 0.
uint32_t ProjectionClientRefuseShareProc(uint32_t, const uint8_t *, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (ProjectionClientIsReconnecting()) {
        // The record is needed only for the count in this log line, so a null record prints 0 and
        // the notice still goes out.
        PC_LOGI("App is reconnecting %u times", m != nullptr ? m->reconnectCount.load() : 0u);
        (void)ProjectionClientNotifyPlayWhenReconnect();
    } else if (GetAirStatus() == PROJECTION_C_STATUS_MIRRORING) {
        (void)ProjectionClientNotifyStartPlayButMirroring();
    }
    return 0u;
}

void ProjectionClientResetCastDefaults(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    // Until the device sends its own values, mirroring and projection both count as permitted and
    // the notice is off. The mirror trust status is not part of this reset.
    m->mirrorControlType.store(1u);
    m->projectionControlType.store(0u);
    m->isMirrorAuthed.store(1u);
    m->isProjectionAuthed.store(1u);
    m->castNotice.store(0u);
    m->isMultiCast.store(0u);
}

/* ---- Device messages (reader thread) ---- */

uint32_t ConfOnCastClientList(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    if (!DeviceText(data, length)) {
        return 1u;
    }
    // The list is forwarded as raw text: only its termination and size have been checked, so the
    // receiver has to cope with malformed JSON.
    return ProjectionClientNotifyCastClientList(reinterpret_cast<const char *>(data), length);
}

uint32_t ConfOnLatestProjectionCode(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2)
{
    PC_LOGI("Latest projection code data len from terminal is %d param1 %d, param2 %d", static_cast<int>(length),
            static_cast<int>(p1), static_cast<int>(p2));
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || !DeviceText(data, length)) {
        return 1u;
    }
    m->reconnectByCode.store(1u);
    const char *code = reinterpret_cast<const char *>(data);
    // The search for the terminating zero is bounded by the message length, and the count leaves
    // the zero out. A code of 64 characters is stored and one of 65 is refused.
    const uint32_t codeLen = static_cast<uint32_t>(strnlen(code, length));
    if (codeLen > kProjectionCodeMax) {
        PC_LOGE("copy projectionCode fail.");
        return 1u;
    }
    ProjectionClientStoreReconnectCode(code, codeLen);
    return 0u;
}

uint32_t ConfOnCastPermissionValues(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || !DeviceText(data, length)) {
        return 1u;
    }
    // Both old values must be read before the stores below, since the decision to end a mirror
    // compares them with the new ones.
    const uint32_t curMirrorAuth = m->isMirrorAuthed.load();
    const uint32_t curMirrorType = m->mirrorControlType.load();
    // The report goes out even when the text cannot be parsed; it then holds four zeros, while the
    // stored permissions keep their earlier values.
    uint32_t report[4] = {0u, 0u, 0u, 0u};
    Json::Value root;
    uint32_t value = 0;
    // Keeps an unreadable message from ending a share: the stop request below is posted only on
    // permission bits that were read from this message.
    bool parsed = false;
    if (ConfParseDeviceJson(data, length, &root) != ConfJsonResult::kOk) {
        PC_LOGE("json parse failed");
    } else if (ProjectionClientJsonGetInt(root, "castAuthValue", sizeof("castAuthValue"), &value) != 0u) {
        PC_LOGE("get castAuthValue err");
    } else {
        parsed = true;
        const uint32_t notice = (value & kCastAuthNotice) != 0u ? 1u : 0u;
        // The exchange returns the previous flag, so the empty list is reported only on the change
        // from set to clear. A second message with the bit clear reports nothing.
        if (m->castNotice.exchange(notice) != 0u && notice == 0u) {
            ReportEmptyCastList();
        }
        // The two control types are optional: a missing one leaves the stored type as it was. Only
        // castAuthValue is required.
        uint32_t type = 0;
        if (ProjectionClientJsonGetInt(root, "mirrorControlType", sizeof("mirrorControlType"), &type) == 0u) {
            m->mirrorControlType.store(type);
        }
        if (ProjectionClientJsonGetInt(root, "projectionControlType", sizeof("projectionControlType"), &type) == 0u) {
            m->projectionControlType.store(type);
        }
        // A value of 6 has the mirror bit clear and the other two set, so mirroring becomes 0, the
        // mirror trust status becomes CONF_TRUST_NONE, and projection becomes 1.
        const uint32_t mirrorAuthed = (value & kCastAuthMirror) != 0u ? 1u : 0u;
        m->isMirrorAuthed.store(mirrorAuthed);
        m->trust.mirrorTrustStatus.store(mirrorAuthed != 0u ? CONF_TRUST_TRUSTED : CONF_TRUST_NONE);
        m->isProjectionAuthed.store((value & kCastAuthProjection) != 0u ? 1u : 0u);
        PC_LOGI("parse mirror Type %u, Value %u; proj Type %u, Value %u", m->mirrorControlType.load(), mirrorAuthed,
                m->projectionControlType.load(), m->isProjectionAuthed.load());
        report[0] = m->mirrorControlType.load();
        report[1] = m->projectionControlType.load();
        // Both slots carry the whole castAuthValue and not the single 0 or 1 flags, so the
        // receiver has to pick out the bits itself.
        report[2] = value;
        report[3] = value;
    }
    /* A withdrawn projection permission ends the share now going on. The stop is the
     * application's own stop request, run where every share request runs. */
    if (parsed && m->isProjectionAuthed.load() == 0u && GetAirStatus() == PROJECTION_C_STATUS_SEND) {
        (void)ProjectionClientPostRequest(PROJECTION_MSG_STOP, 0u, nullptr, 0u, 1u);
    }
    (void)ProjectionClientNotifyCastAuth(report);
    // Read back from the record, so it equals the old type when the message named none or could
    // not be parsed.
    const uint32_t newType = m->mirrorControlType.load();
    PC_LOGI("curMirrorAuth %d, isMirrorAuthed %d, type %d", static_cast<int>(curMirrorAuth),
            static_cast<int>(m->isMirrorAuthed.load()), static_cast<int>(newType));
    if (GetAirStatus() == PROJECTION_C_STATUS_MIRRORING && m->castNotice.load() == 0u) {
        // A mirror ends when the type goes from 2 to 1 or 3, even with the permission bit still
        // set. It also ends when the bit goes from 1 to 0, unless the new type is 2. A change from
        // 1 to 3 with the bit kept leaves it running.
        const bool typeLeftRemote = curMirrorType == kMirrorControlRemote && (newType == 1u || newType == 3u);
        const bool permissionWithdrawn =
            curMirrorAuth != 0u && m->isMirrorAuthed.load() == 0u && newType != kMirrorControlRemote;
        if (typeLeftRemote || permissionWithdrawn) {
            // The channel is taken down first, so the application hears of the stop, with reason
            // 14, after the deletion call has returned.
            ProjectionClientDeleteMirrorChannel();
            (void)ProjectionClientNotifyStopMirrorControl(kMirrorStopByPermission, 0u);
        }
    }
    return 0u;
}

/*
 * Conference control of the room device (microphone, camera, speaker, volume, leave, end, status),
 * the presentation, frame-move and annotation notices, and the device's conference messages.
 * Also the JSON helpers of the family's control messages.
 */
#include <json/json.h>

#include <cstring>
#include <memory>
#include <vector>

#include "conference_family.h"
#include "corvalink_device_json.h"
#include "ctrl_frame.h"
#include "ctrl_frame_bytes.h"
#include "session_links.h"
#include "share_media_seams.h"

namespace {

// Translates application requests into control messages for the room device, and device messages
// into notifications for the application. Control requests need the manager record, while
// presentation, frame-move and annotation notices also need a share state that
// StateCarriesShareNotices accepts. ConfOnConferenceState does more than forward: it keeps the
// last conference state in the record and adjusts the media channel and BYOM when that state
// changes. The JSON helpers at the top serve the other sources of the family as well.
constexpr uint32_t kConfValueBodyLen = 4u;
constexpr uint32_t kConfBodyLen = 20u;
constexpr uint32_t kConfTypeCount = 6u;

/* Wire value of a conference control set: the device counts microphone and speaker value 1 as
 * "on", while the application's value for them is the mute flag. */
uint32_t ConfWireValue(uint32_t type, uint32_t appValue)
{
    // A mute flag of 1 for the microphone goes out as 0, and a camera value of 5 goes out as 1.
    // Types without a case, such as a volume, pass through unchanged.
    switch (type) {
        case 0u: /* microphone */
        case 4u: /* speaker */
            return appValue == 0u ? 1u : 0u;
        case 1u: /* camera */
            return appValue != 0u ? 1u : 0u;
        default:
            return appValue;
    }
}

/* Presentation, frame-move and annotation notices only make sense once a share is negotiated. */
bool StateCarriesShareNotices(uint32_t status)
{
    return status == PROJECTION_C_STATUS_VERIFY || status == PROJECTION_C_STATUS_CONNECT ||
           status == PROJECTION_C_STATUS_SEND;
}

}  // namespace

/* ---- JSON helpers of the family ---- */

std::string ConfCompactJson(const Json::Value &root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, root);
}

std::string ConfStyledJson(const Json::Value &root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return Json::writeString(builder, root);
}

ConfJsonResult ConfParseDeviceJson(const uint8_t *data, uint32_t length, Json::Value *root)
{
    const char *text = reinterpret_cast<const char *>(data);
    // The text check comes before the parser, which gives callers two distinct failures: kNoText
    // for a null or badly terminated body, and kNotJson for a text that does not parse as an
    // object.
    if (data == nullptr || !ProjectionClientCheckJsonText(text, length)) {
        return ConfJsonResult::kNoText;
    }
    return corvalink::DeviceJsonParseObject(text, length, root) == corvalink::DeviceJsonStatus::kOk
               ? ConfJsonResult::kOk
               : ConfJsonResult::kNotJson;
}

/* ---- Requests of the application (dispatcher task) ---- */

uint32_t ProjectionClientConfCtrlSetProc(uint32_t id, const uint8_t *body, uint32_t len)
{
    // A body of the wrong size is logged and dropped, but the request returns 0; a missing record
    // or a failed send returns a nonzero result.
    if (body == nullptr || len != kConfValueBodyLen) {
        PC_LOGE("need len %u, cur len %u", kConfValueBodyLen, len);
        return 0u;
    }
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    uint32_t appValue = 0;
    std::memcpy(&appValue, body, sizeof(appValue));
    // The control type is the distance of the request id from PROJECTION_MSG_MIC_MUTE, so the next
    // id gives type 1, the camera. This holds only while the ids stay consecutive and in the order
    // of the device's type numbers.
    const uint32_t type = id - PROJECTION_MSG_MIC_MUTE;
    const uint32_t value = ConfWireValue(type, appValue);
    PC_LOGI("ProjectionClientConferenceCtrlSet:type(%d), data(%u)", static_cast<int>(type), value);
    // The 20 bytes start as zero and only two little-endian words are filled in: the type at
    // offset 0 and the value at offset 8. The rest is sent as zero.
    uint8_t wire[kConfBodyLen] = {0};
    CtrlWriteLe32(wire, type);
    CtrlWriteLe32(wire + 8, value);
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ, 0u, sizeof(wire), wire);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] set conference ctrl fail",
                static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ));
    }
    return ret;
}

// The query has no body and the result here only covers the sending. The device's answer arrives
// later on the reader thread in ConfOnConferenceStatus.
uint32_t ProjectionClientConfStatusProc(uint32_t, const uint8_t *, uint32_t)
{
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    PC_LOGI("ProjectionClientConferenceQueryStatus");
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] query conference status fail",
                static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ));
    }
    return ret;
}

uint32_t ProjectionClientPresentationStateProc(uint32_t, const uint8_t *body, uint32_t len)
{
    uint16_t state = 0;
    // A longer body is accepted, since only its first two bytes are read.
    if (body == nullptr || len < sizeof(state)) {
        PC_LOGE("need len %u, cur len %u", static_cast<uint32_t>(sizeof(state)), len);
        return 1u;
    }
    std::memcpy(&state, body, sizeof(state));
    // The status is read once, so the log line shows the same value that the check refused.
    const uint32_t status = GetAirStatus();
    if (!StateCarriesShareNotices(status)) {
        PC_LOGE("forbiden send share ppt, status: %d", static_cast<int>(status));
        return 1u;
    }
    Json::Value root(Json::objectValue);
    // State 0 sends parameter 0 and pen 0, state 1 sends parameter 1 and pen 0, and state 2 sends
    // parameter 1 and pen 1.
    root["isFastPenUsed"] = state == 2u ? 1 : 0;
    root["supportCursorRecognition"] = 1;
    // This text ends in a line feed and its length leaves out the terminating zero, unlike the
    // styled texts of the cast permission messages.
    const std::string text = ConfCompactJson(root) + "\n";
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT, state != 0u ? 1u : 0u,
                                                      static_cast<uint32_t>(text.size()), text.data());
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] share ppt", static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT));
    }
    return ret;
}

/* ---- Notices of the media side and reverse control (caller's thread) ---- */

uint32_t ProjectionClientSendFrameMoveState(uint32_t state)
{
    const uint32_t status = GetAirStatus();
    if (!StateCarriesShareNotices(status)) {
        PC_LOGE("forbiden set move state, status: %d", static_cast<int>(status));
        return 1u;
    }
    PC_LOGI("send moveState switch %u", state);
    // The move state travels in the message parameter, so there is no body.
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE, state, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] notify moveState  fail",
                static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE));
    }
    return ret;
}

uint32_t ProjectionClientSendAnnotationNotice(const char *text, uint32_t length)
{
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr || text == nullptr) {
        return 1u;
    }
    // Refused without a log line; the caller learns of it only through the result.
    if (!StateCarriesShareNotices(GetAirStatus())) {
        return 1u;
    }
    /* The notice travels with its terminating zero, whatever the caller's buffer ends with. */
    std::vector<char> body(static_cast<size_t>(length) + 1u, '\0');
    // The buffer is one byte longer than the text and already zeroed, so a text of 5 bytes is sent
    // as 6. With length 0 nothing is copied and a single zero byte goes out.
    std::memcpy(body.data(), text, length);
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_ANNOTATION_NOTICE, 0u,
                                                      static_cast<uint32_t>(body.size()), body.data());
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] notify annot failed", static_cast<int>(CTRL_MSG_CLT_ANNOTATION_NOTICE));
    }
    return ret;
}

/* ---- Device messages (reader thread) ---- */

uint32_t ConfOnConferenceUpdate(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    // Anything but the fixed 20 bytes is dropped with a warning and a result of 0, so the
    // application sees only complete bodies.
    if (data == nullptr || length != kConfBodyLen) {
        PC_LOGW("conference update of %u bytes ignored", length);
        return 0u;
    }
    return ProjectionClientNotifyConferenceUpdate(data, length);
}

uint32_t ConfOnConferenceSetResult(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    if (data == nullptr || length != kConfBodyLen) {
        PC_LOGW("conference set result of %u bytes ignored", length);
        return 0u;
    }
    return ProjectionClientNotifyConferenceSetResult(data, length);
}

uint32_t ConfOnConferenceStatus(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    // No size check happens here; the body goes on with its length, and the notifier has to judge
    // it.
    return ProjectionClientNotifyConferenceStatus(data, length);
}

// Both states come in the two message parameters, and the body is ignored.
uint32_t ConfOnConferenceState(const uint8_t *, uint32_t, uint32_t confState, uint32_t auxState)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    (void)ProjectionClientNotifyConfAuxState(confState, auxState);
    // The application has been told by now, because the auxiliary state may change while the
    // conference state stays the same. The work below is only for a real change of the conference
    // state.
    if (confState == m->confState) {
        return 0u;
    }
    // Storing the state before the calls below makes a repeated message stop at the comparison
    // above.
    m->confState = confState;
    (void)ProjectionClientUpdateMediaChannel(m->mediaHandle.load(), confState);
    // State 0 returns here, so the camera flag is cleared and the placeholder shown only when a
    // nonzero state begins.
    if (confState == 0u) {
        ProjectionClientVDevUpdate(1u, 1u, 1u);
        return 0u;
    }
    /* In a conference the device needs its own camera and microphone back. */
    m->byom.flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_CAMERA));
    if (ConfByomUsable()) {
        ProjectionClientByomShowPlaceholder();
    }
    return 0u;
}

uint32_t ConfOnReverseControlData(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    return ProjectionClientReverseCtrlNotify(data, length);
}

// Stops the build when the id range from microphone mute to end of conference no longer spans six
// ids, because the type in ProjectionClientConfCtrlSetProc is computed from that range.
static_assert(kConfTypeCount == PROJECTION_MSG_END_CONF - PROJECTION_MSG_MIC_MUTE + 1u, "one request per control type");

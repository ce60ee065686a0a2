/*
 * Events to the application: the handler of task "dpCltNtf", which hands each event to the
 * application's callback on "CLIENT_NOTIFY", and the posters, one per event or error kind.
 */
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "boundsafe.h"
#include "corvalink_device_json.h"
#include "projection_client_internal.h"
#include "vyra_os_thread.h"

namespace {

// Five 32-bit words. The short status record has four and lacks the last one, which becomes
// isBase.
constexpr uint32_t kConfRecordLen = 20u;
constexpr uint32_t kConfStatusShortLen = 16u;
constexpr uint32_t kSendLog = 1u;
/* The largest picture an event carries: a 3840 x 2160 screen at four bytes a pixel. */
constexpr uint32_t kSnapshotMaxLen = 3840u * 2160u * 4u;
/* The tool bar status text is short JSON; a text without a zero this early is refused. */
constexpr size_t kToolbarTextMax = 4096u;
constexpr uint32_t kNoSendLog = 0u;
// The error code for a set result whose type is not in the table of
// ProjectionClientNotifyConferenceSetResult.
constexpr uint32_t kErrorConfSet = 6u;
// A page with this status completes the list; the page after it starts a new one.
constexpr uint32_t kCastListStatusDone = 1u;

/* A picture larger than an event carries (a thumbnail of 384 x 216 pixels is 331,776 bytes, an
 * event at most 100 KiB) waits here, head and bytes together, under a number that its event
 * carries instead (param3 says so); the notification task hands it to the application and drops
 * it. A number the table does not hold (an event from elsewhere, or one whose picture was pushed
 * out) delivers nothing. */
constexpr uint32_t kHeldPicture = 1u;
// Bounds the memory held when events are not taken: four pictures of at most 33,177,600 bytes
// each, plus their heads.
constexpr size_t kHeldPicturesMax = 4u;
// Guards the table and the next number, which the posters and the notification task both reach.
std::mutex g_heldLock;
std::map<uint32_t, std::vector<uint8_t>> g_heldPictures;
uint32_t g_nextHeldPicture = 1u;

// Takes the block by value so that the caller can move a large picture in without copying it. The
// returned number is the only way to get it back.
uint32_t HoldPicture(std::vector<uint8_t> block)
{
    std::lock_guard<std::mutex> guard(g_heldLock);
    // The map is ordered by number, so its first entry is the oldest picture as long as the
    // counter has not wrapped.
    while (g_heldPictures.size() >= kHeldPicturesMax) {
        g_heldPictures.erase(g_heldPictures.begin());
    }
    const uint32_t number = g_nextHeldPicture++;
    // After 4294967295 the counter wraps to 0 and is moved on to 1, so 0 is never given out.
    if (g_nextHeldPicture == 0u) {
        g_nextHeldPicture = 1u;
    }
    g_heldPictures[number] = std::move(block);
    return number;
}

// Finds, moves out and erases under one lock, so a number yields its picture once. A second call
// returns false and leaves *block alone.
bool TakeHeldPicture(uint32_t number, std::vector<uint8_t> *block)
{
    std::lock_guard<std::mutex> guard(g_heldLock);
    auto it = g_heldPictures.find(number);
    if (it == g_heldPictures.end()) {
        return false;
    }
    *block = std::move(it->second);
    g_heldPictures.erase(it);
    return true;
}

// The code always travels as param1. With withRecord set, the body is a zeroed
// ProjectionErrorRecord that repeats the code; without it the application's callback gets null
// data.
uint32_t PostError(uint32_t code, uint32_t p2, bool withRecord)
{
    if (!withRecord) {
        return ProjectionClientPostEvent(CORVALINK_ON_ERROR_NOTIFY, code, p2, 0u, nullptr, 0u, kSendLog);
    }
    ProjectionErrorRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.code = code;
    return ProjectionClientPostEvent(CORVALINK_ON_ERROR_NOTIFY, code, p2, 0u, &rec, sizeof(rec), kSendLog);
}

// An event without a body: the two parameters are all the application gets, and its data pointer
// is null.
uint32_t PostSimple(uint32_t eventId, uint32_t p1, uint32_t p2)
{
    return ProjectionClientPostEvent(eventId, p1, p2, 0u, nullptr, 0u, kSendLog);
}

// The value travels in the body and not as param1, which stays 0, so the application has to read
// it through the data pointer.
uint32_t PostWord(uint32_t eventId, uint32_t p2, uint32_t word)
{
    const CorvalinkEventValue value = {word};
    return ProjectionClientPostEvent(eventId, 0u, p2, 0u, &value, sizeof(value), kSendLog);
}

// index counts words, not bytes: index 2 reads bytes 8 to 11. memcpy is used because the record
// need not be aligned. There is no length here, so the caller must have checked that the word lies
// inside the record.
uint32_t ReadWord(const void *record, uint32_t index)
{
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t *>(record) + index * sizeof(uint32_t), sizeof(v));
    return v;
}

// The tab indentation is part of the size of a posted text. ProjectionClientCastListRecordsMax and
// PostedListText measure with this same function, so a change of style keeps their limits right.
std::string Styled(const Json::Value &v)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return Json::writeString(builder, v);
}

/* Sort class of a cast client: permission bit 2 first, then by service status. */
uint32_t SortClass(const CastClientInfo &c)
{
    // The order of the tests is the priority. A serviceStatus of 0x6 gives class 2 because 0x4 is
    // tested before 0x2, and the permission bit gives class 0 whatever the status is.
    if ((static_cast<uint32_t>(c.castAuthValue) & 0x4u) != 0u) {
        return 0u;
    }
    if ((c.serviceStatus & 0x1u) != 0u) {
        return 1u;
    }
    if ((c.serviceStatus & 0x4u) != 0u) {
        return 2u;
    }
    if ((c.serviceStatus & 0x2u) != 0u) {
        return 3u;
    }
    return 4u;
}

// All zeros means an empty name and one-digit numbers, the shortest text a client can produce.
// ProjectionClientCastListRecordsMax measures with it.
CastClientInfo ShortestRecord()
{
    CastClientInfo c;
    std::memset(&c, 0, sizeof(c));
    return c;
}

/* The posted list of the first n clients; "dropped" tells the application how many entries of
 * the device's list were left out, when any were. */
Json::Value ListJson(const std::vector<CastClientInfo> &clients, size_t n, uint32_t dropped)
{
    Json::Value root(Json::objectValue);
    // The count is that of the clients in this text, not of the whole list; the rest is told by
    // "dropped".
    root["count"] = static_cast<Json::UInt>(n);
    root["status"] = 1;
    if (dropped != 0u) {
        root["dropped"] = static_cast<Json::UInt>(dropped);
    }
    Json::Value arr(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) {
        const CastClientInfo &c = clients[i];
        Json::Value v(Json::objectValue);
        v["clientID"] = c.clientId;
        // strnlen keeps the read inside the name field even when the field holds no zero.
        v["clientName"] = std::string(c.clientName, strnlen(c.clientName, sizeof(c.clientName)));
        v["clientType"] = c.clientType;
        v["castAuthValue"] = c.castAuthValue;
        v["serviceStatus"] = c.serviceStatus;
        arr.append(v);
    }
    root["clients"] = arr;
    return root;
}

/* The styled text of the sorted list as it is posted: as many clients, from the front, as fit
 * the event with their names and the text's terminating zero. The ones left out are added to
 * *dropped. */
std::string PostedListText(const std::vector<CastClientInfo> &clients, uint32_t *dropped)
{
    const size_t total = clients.size();
    // The count of left out clients is part of the measured text, so a try with n clients has
    // exactly the size it would have when posted. *dropped must not change until the search is
    // over.
    auto text = [&](size_t n) { return Styled(ListJson(clients, n, *dropped + static_cast<uint32_t>(total - n))); };
    auto fits = [&](size_t n) { return text(n).size() + 1u <= PROJECTION_MSG_MAX_BODY; };
    size_t kept = total;
    if (!fits(kept)) {
        /* The text grows by a whole record per client, the count of those left out by a digit
         * at most: the largest n that fits is found by halving. */
        size_t lo = 0u;
        // hi is a count known not to fit and lo one that fits or 0. With 8 clients the first try
        // is 4; if that fits, lo becomes 4 and the next try is 6. The loop ends when the two are
        // neighbours.
        size_t hi = total;
        while (hi - lo > 1u) {
            const size_t mid = lo + (hi - lo) / 2u;
            (fits(mid) ? lo : hi) = mid;
        }
        kept = lo;
        while (kept > 0u && !fits(kept)) {
            --kept;
        }
    }
    *dropped += static_cast<uint32_t>(total - kept);
    // *dropped now includes the clients cut here, so the text tells the full number.
    return Styled(ListJson(clients, kept, *dropped));
}

/* Steps 3 to 6 of a page: the list as far as the page could be read. List lock held. */
void ReadCastPage(CastClientList &list, const char *json, uint32_t len)
{
    Json::Value root;
    // Stays 0 when the page has no status; that case passes the test below and is caught by the
    // isMember check further on.
    int64_t status = 0;
    /* A page whose status is no integer (1e19, "1", an object) is as unreadable as bad text. */
    if (corvalink::DeviceJsonParse(json, len, &root) != corvalink::DeviceJsonStatus::kOk ||
        !(root.isObject() || root.isArray()) ||
        (corvalink::DeviceJsonMember(root, "status") != nullptr && !corvalink::DeviceJsonGetInt64(root, "status", &status))) {
        PC_LOGE("json parse failed");
        return;
    }
    // A finished list is kept until the next readable page arrives, so it can be posted again in
    // between. An unreadable page returns above and leaves it whole.
    if (list.complete) {
        PC_LOGI("clear list");
        list.clients.clear();
        list.dropped = 0u;
    }
    // isObject is tested first because the JsonCpp isMember must not be called on an array, which
    // the parse check lets through.
    if (!root.isObject() || !root.isMember("count")) {
        PC_LOGE("no member count");
        return;
    }
    if (!root.isMember("status")) {
        PC_LOGE("no member status");
        return;
    }
    // Set before the entries are read, so a last page that stops at a bad entry still completes
    // the list with the entries ahead of it.
    list.complete = status == kCastListStatusDone;
    const Json::Value *clients = corvalink::DeviceJsonMember(root, "clients");
    if (clients == nullptr || !clients->isArray()) {
        PC_LOGE("clients member invalid");
        return;
    }
    const size_t recordsMax = ProjectionClientCastListRecordsMax();
    for (const Json::Value &c : *clients) {
        CastClientInfo info;
        std::memset(&info, 0, sizeof(info));
        std::string name;
        // These four fields are required. The first entry lacking one ends the page; the entries
        // already added stay.
        if (!corvalink::DeviceJsonGetUInt32(c, "clientID", &info.clientId) ||
            !corvalink::DeviceJsonGetString(c, "clientName", &name) ||
            !corvalink::DeviceJsonGetInt32(c, "clientType", &info.clientType) ||
            !corvalink::DeviceJsonGetInt32(c, "castAuthValue", &info.castAuthValue)) {
            PC_LOGE("client info invalid");
            return;
        }
        // Placed after the field checks, so only well-formed entries are counted as dropped. The
        // loop goes on to count the rest of the page.
        if (list.clients.size() >= recordsMax) {
            /* More than a posted list can ever hold: the entry is only counted. */
            if (list.dropped < UINT32_MAX) {
                ++list.dropped;
            }
            continue;
        }
        // The name must leave room for its zero and hold no zero inside. Otherwise the entry is
        // kept with the empty name left by the memset.
        if (name.size() < sizeof(info.clientName) && name.find('\0') == std::string::npos) {
            std::memcpy(info.clientName, name.c_str(), name.size() + 1u);
        } else {
            PC_LOGE("secure func return fail!ret = %d", ERANGE);
        }
        info.castAuthValueCopy = info.castAuthValue;
        // This field is optional. Without it the status is 0, which puts the client in the last
        // sort class unless its permission bit is set.
        if (!corvalink::DeviceJsonGetUInt32(c, "serviceStatus", &info.serviceStatus)) {
            info.serviceStatus = 0u;
        }
        list.clients.push_back(info);
    }
}

}  // namespace

/* ---- Delivery ------------------------------------------------------------------------------------ */

int ProjectionClientNotifyMsgProc(TagMsgBlock *msg)
{
    (void)OsPthreadSetName("ProjectionClientNotifyMsgProc");
    // The length must cover the head before any field of the record is read, and the subtraction
    // for room below would wrap around without this check.
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < PROJECTION_MSG_HEAD_LEN) {
        PC_LOGE("input notify msg is null");
        return 1;
    }
    if (ProjectionClientGetGlbMngr() == nullptr) {
        PC_LOGE("get glb mngr failed");
        return 1;
    }
    NotifyCallback cb = ProjectionClientGetAppCallback();
    // Having no callback is not an error: the event is dropped and 0 returned.
    if (cb == nullptr) {
        return 0;
    }
    auto *rec = static_cast<ProjectionClientMsg *>(msg->data);
    uint32_t room = msg->dataLen - PROJECTION_MSG_HEAD_LEN;
    // bodyLen is what the record claims, room is what really came. With 8 bytes after the head and
    // a bodyLen of 12, the event is still delivered, but with null data.
    void *data = (rec->bodyLen != 0u && rec->bodyLen <= room) ? rec->body : nullptr;
    if (rec->msgId == CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED && rec->param3 == kHeldPicture) {
        uint32_t number = 0u;
        std::vector<uint8_t> block;
        // The order matters: the body must exist and be exactly four bytes before the number is
        // copied out of it, and the copy must come before the lookup.
        if (data == nullptr || rec->bodyLen != sizeof(number) ||
            (std::memcpy(&number, data, sizeof(number)), !TakeHeldPicture(number, &block))) {
            PC_LOGE("snapshot event without its picture");
            return 0;
        }
        // The block lives only until this function returns, so the application must copy what it
        // wants to keep during the callback. The layout is the same as for a picture inside the
        // event: the head first, the pixels behind it.
        cb(rec->msgId, rec->param1, rec->param2, block.data());
        return 0;
    }
    // The callback gets no body length. Posters with a body of variable size therefore put the
    // length in one of the parameters or send a terminated text.
    cb(rec->msgId, rec->param1, rec->param2, data);
    return 0;
}

/* ---- Posters --------------------------------------------------------------------------------------- */

uint32_t ProjectionClientNotifyErrorStatus(uint32_t code)
{
    PC_LOGI("reporting message: CORVALINK_ON_ERROR_NOTIFY, error(%d)", static_cast<int>(code));
    uint32_t ret = PostSimple(CORVALINK_ON_ERROR_NOTIFY, code, 0u);
    PC_LOGI("return value is ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t ProjectionClientNotifyInitFinish(void)
{
    PC_LOGI("reporting message: dataprojection init finish");
    return PostSimple(CORVALINK_ON_INIT_FINISH, 0u, 0u);
}

// The event id is the caller's choice, which lets ProjectionClientNotifyByomErrorReason send its
// errors through here. A record that is not null must have PROJECTION_DISCOVER_RESULT_LEN bytes.
uint32_t ProjectionClientNotifyDiscoverResult(uint32_t status, const void *record, uint32_t eventId)
{
    PC_LOGI("App notifies discover result:status(%u), event(%u)", status, eventId);
    return ProjectionClientPostEvent(eventId, status, 0u, 0u, record, record != nullptr ? PROJECTION_DISCOVER_RESULT_LEN : 0u,
                                     kSendLog);
}

// Word 0 of the record is the type and word 2 the value. An unknown type returns 0 without an
// event; a null record or any length but 20 returns 1.
uint32_t ProjectionClientNotifyConferenceUpdate(const void *record, uint32_t len)
{
    if (record == nullptr || len != kConfRecordLen) {
        return 1u;
    }
    uint32_t type = ReadWord(record, 0);
    uint32_t value = ReadWord(record, 2);
    PC_LOGI("ProjectionClientNotifyConferenceUpdate:type(%u),data(%u),length(%u)", type, value, len);
    uint32_t event = 0;
    uint32_t data = 0;
    // The mic and speaker values are turned round: 1 is sent as 0 and anything else as 1. The
    // camera value keeps its sense, with any nonzero value sent as 1. The remaining types pass the
    // value as it is.
    switch (type) {
        case 0u:
            event = CORVALINK_ON_UPDATE_MIC;
            data = value != 1u ? 1u : 0u;
            break;
        case 1u:
            event = CORVALINK_ON_UPDATE_CAMERA;
            data = value != 0u ? 1u : 0u;
            break;
        case 2u:
            event = CORVALINK_ON_UPDATE_VOLUME;
            data = value;
            break;
        case 3u:
            event = CORVALINK_ON_LEAVE_CONF;
            data = value;
            break;
        case 4u:
            event = CORVALINK_ON_UPDATE_SPEAKER;
            data = value != 1u ? 1u : 0u;
            break;
        case 5u:
            event = CORVALINK_ON_UPDATE_END;
            data = value;
            break;
        default:
            return 0u;
    }
    PC_LOGI("ProjectionClientNotifyConferenceUpdate:msg_id(%u), update_data(%u)", event, data);
    return PostWord(event, 0u, data);
}

// Reads the type from word 0 and the result from word 1. A nonzero result is posted under the
// event of its type; a result of 0 is posted as an error with the code of that type.
uint32_t ProjectionClientNotifyConferenceSetResult(const void *record, uint32_t len)
{
    if (record == nullptr || len != kConfRecordLen) {
        return 1u;
    }
    // This table and kCodes share the type as index, and only the size of this one is checked, so
    // both must grow together. Type 2 with result 0 posts error 7; with result 1 it posts
    // CORVALINK_ON_SET_SPEAKER_VOLUME.
    static const uint32_t kEvents[] = {CORVALINK_ON_SET_MIC_MUTE,     CORVALINK_ON_SET_CAMERA_MUTE,
                                       CORVALINK_ON_SET_SPEAKER_VOLUME, CORVALINK_ON_LEAVE_CONF,
                                       CORVALINK_ON_SET_SPEAKER_MUTE,  CORVALINK_ON_END_CONF};
    static const uint32_t kCodes[] = {6u, 9u, 7u, 10u, 8u, 11u};
    uint32_t type = ReadWord(record, 0);
    uint32_t result = ReadWord(record, 1);
    PC_LOGI("ProjectionClientNotifyConferenceSetResult:type(%u),result(%u)", type, result);
    uint32_t event = CORVALINK_ON_ERROR_NOTIFY;
    uint32_t code = kErrorConfSet;
    // A type of 6 or more keeps the defaults: CORVALINK_ON_ERROR_NOTIFY as the event and
    // kErrorConfSet as the code.
    if (type < sizeof(kEvents) / sizeof(kEvents[0])) {
        event = kEvents[type];
        code = kCodes[type];
    }
    uint32_t ret;
    if (result != 0u) {
        ret = PostWord(event, 0u, result);
    } else {
        // PostError chooses its event by itself; this assignment is for the log line below.
        event = CORVALINK_ON_ERROR_NOTIFY;
        ret = PostError(code, 0u, true);
    }
    PC_LOGI("ProjectionClientNotifyConferenceSetResult:msg_id(%u),functionFlag(%d)", event,
            static_cast<int>(result));
    return ret;
}

// Accepts the record in two lengths, 20 and 16 bytes, and rebuilds it as a
// CorvalinkRemoteServiceStatus, so the application does not see the received layout.
uint32_t ProjectionClientNotifyConferenceStatus(const void *record, uint32_t len)
{
    if (record == nullptr) {
        PC_LOGE("data null");
        return 1u;
    }
    if (len != kConfRecordLen && len != kConfStatusShortLen) {
        return 1u;
    }
    const auto *b = static_cast<const uint8_t *>(record);
    uint16_t mic = 0;
    uint16_t camera = 0;
    // The first word holds two 16-bit values: the mic in bytes 0 and 1, the camera in bytes 2 and
    // 3. The later fields are whole words again, starting with the volume at index 1.
    std::memcpy(&mic, b, sizeof(mic));
    std::memcpy(&camera, b + 2, sizeof(camera));
    CorvalinkRemoteServiceStatus st;
    // The senses differ: a mic or speaker value of 0 means muted, while for the camera a nonzero
    // value does.
    st.isMute = mic == 0u ? 1u : 0u;
    st.isCameraMute = camera != 0u ? 1u : 0u;
    st.volume = ReadWord(record, 1);
    st.isSpeakerMute = ReadWord(record, 2) == 0u ? 1u : 0u;
    st.isChairman = ReadWord(record, 3);
    // Word 4 is bytes 16 to 19, which the 16-byte record does not have.
    st.isBase = len == kConfRecordLen ? ReadWord(record, 4) : 0u;
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_SERVICE_STATUS, 0u, 0u, 0u, &st, sizeof(st), kSendLog);
    PC_LOGI("ret(%d), isMute(%d),isCameraMute(%d), volume(%u), isSpeakerMute(%d), isChairman(%d), isBase(%d)",
            static_cast<int>(ret), static_cast<int>(st.isMute), static_cast<int>(st.isCameraMute), st.volume,
            static_cast<int>(st.isSpeakerMute), static_cast<int>(st.isChairman), static_cast<int>(st.isBase));
    return ret;
}

// Posts only when ProjectionClientTcpSwapConfAux returns nonzero for the pair; otherwise it
// returns 0 without an event, so a result of 0 does not prove that one was posted.
uint32_t ProjectionClientNotifyConfAuxState(uint32_t confState, uint32_t auxState)
{
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    // Both states are brought to 0 or 1 before the swap, so that 1 and 2 are not taken for
    // different states.
    ConfAuxState st = {confState != 0u ? 1u : 0u, auxState != 0u ? 1u : 0u};
    if (ProjectionClientTcpSwapConfAux(st.confState, st.auxState) == 0u) {
        return 0u;
    }
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_CONF_AUX_STATE, 0u, 0u, 0u, &st, sizeof(st), kSendLog);
    PC_LOGI("ret(%d), confState(%d), auxState(%d)", static_cast<int>(ret), static_cast<int>(st.confState),
            static_cast<int>(st.auxState));
    return ret;
}

uint32_t ProjectionClientNotifyDisconnect(uint32_t reason, uint32_t second)
{
    uint32_t ret = PostSimple(CORVALINK_ON_DISCONNECT_RESULT, reason, second);
    PC_LOGI("reporting message: CORVALINK_ON_DISCONNECT_RESULT, ret(%d), uiReason(%u)", static_cast<int>(ret), reason);
    return ret;
}

uint32_t ProjectionClientNotifyStartPlay(void)
{
    // Calls ProjectionClientPostEvent directly because PostSimple would always pass kSendLog.
    return ProjectionClientPostEvent(CORVALINK_ON_START_PLAY, 0u, 0u, 0u, nullptr, 0u, kNoSendLog);
}

uint32_t ProjectionClientNotifyStopPlay(void)
{
    uint32_t ret = PostSimple(CORVALINK_ON_STOP_RESULT, 0u, 0u);
    PC_LOGI("reporting message: CORVALINK_ON_STOP_RESULT, ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t ProjectionClientNotifyShareStatus(uint32_t srvStatus, uint32_t reason)
{
    uint32_t ret = PostSimple(CORVALINK_ON_SHARE_STATUS, srvStatus, reason);
    PC_LOGI("reporting message: ret(%d), srvStatus:(%d), uiReason:(%u)", static_cast<int>(ret),
            static_cast<int>(srvStatus), reason);
    return ret;
}

uint32_t ProjectionClientNotifyConnectionRetry(uint32_t failedTries)
{
    uint32_t ret = PostSimple(CORVALINK_ON_CONNECTION_RETRY, failedTries, 0u);
    PC_LOGI("reporting message: CORVALINK_ON_CONNECTION_RETRY, failed tries(%u), ret(%u)", failedTries, ret);
    return ret;
}

// A result of 0 posts nothing and returns 0. For any other result the reason is translated into an
// error code; the result itself goes only to the log.
uint32_t ProjectionClientNotifyAuxResult(uint32_t result, uint32_t reason)
{
    PC_LOGI("aux result:result(%d), reason(%u)", static_cast<int>(result), reason);
    if (result == 0u) {
        return 0u;
    }
    static const struct {
        uint32_t reason;
        uint32_t code;
    } kMap[] = {{11u, 22u}, {12u, 20u}, {38u, 24u}, {39u, 25u}, {40u, 37u},
                {41u, 38u}, {42u, 39u}, {43u, 33u}, {44u, 40u}, {45u, 501u}};
    // The code for a reason missing from the table: reason 12 gives 20, while reason 99 stays at
    // 22.
    uint32_t code = 22u;
    for (const auto &row : kMap) {
        if (row.reason == reason) {
            code = row.code;
        }
    }
    uint32_t ret = PostError(code, 0u, true);
    PC_LOGI("return value is ret(%d)", static_cast<int>(ret));
    return ret;
}

// Tells the application only that the token request failed; the value of result goes no further
// than the log.
uint32_t ProjectionClientNotifyTokenResult(uint32_t result)
{
    PC_LOGI("req token result:result(%u)", result);
    if (result == 0u) {
        return 0u;
    }
    return PostError(CORVALINK_ERR_TOKEN, 0u, true);
}

// On success the text is the body and len is param3. On failure, or without a text, only the
// result goes out as param1 with null data. No zero is added here, so the body is terminated only
// if len counts one.
uint32_t ProjectionClientNotifyVersionResult(uint32_t result, const char *text, uint32_t len)
{
    uint32_t ret;
    if (result != 0u || text == nullptr || len == 0u) {
        ret = PostSimple(CORVALINK_ON_VERSION_RESULT, result, 0u);
    } else {
        ret = ProjectionClientPostEvent(CORVALINK_ON_VERSION_RESULT, 0u, 0u, len, text, len, kSendLog);
    }
    PC_LOGI("reporting messages version result, ret(%d), ulResult(%u), verInfoLen(%u)", static_cast<int>(ret), result,
            len);
    return ret;
}

uint32_t ProjectionClientNotifyMouseFeature(uint32_t feature)
{
    uint32_t ret = PostSimple(CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY, feature, 0u);
    PC_LOGI("reporting message: CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY, ret(%d), srvFeature(%u)",
            static_cast<int>(ret), feature);
    return ret;
}

uint32_t ProjectionClientNotifyMouseStyle(uint32_t style)
{
    uint32_t ret = PostSimple(CORVALINK_ON_SERVER_MOUSE_SUPPORT_NOTIFY, style, 0u);
    PC_LOGI("reporting message: CORVALINK_ON_SERVER_MOUSE_SUPPORT_NOTIFY, ret(%d), mouseStyle(%u)",
            static_cast<int>(ret), style);
    return ret;
}

uint32_t ProjectionClientNotifyByomStatus(uint32_t status)
{
    PC_LOGI("[BYOM] CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS: %u", status);
    return PostSimple(CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS, status, 0u);
}

uint32_t ProjectionClientNotifyRemoteDevCapabilitys(const void *data, uint32_t len)
{
    PC_LOGI("CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY");
    return ProjectionClientPostEvent(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 0u, 0u, 0u, data, len, kSendLog);
}

// Unlike ProjectionClientNotifyAuxResult there is no default code: a reason missing from the
// table, such as 7, posts nothing and returns 1. Reasons 5 and 8 share code 200.
uint32_t ProjectionClientNotifyByomErrorReason(uint32_t reason)
{
    static const struct {
        uint32_t reason;
        uint32_t code;
    } kMap[] = {{4u, 203u}, {5u, 200u}, {6u, 201u}, {8u, 200u}, {9u, 202u}, {11u, 427u}};
    for (const auto &row : kMap) {
        if (row.reason == reason) {
            uint32_t ret = ProjectionClientNotifyDiscoverResult(row.code, nullptr, CORVALINK_ON_ERROR_NOTIFY);
            PC_LOGI("[BYOM] Notify error reason: result [%u], enum [%d]", ret, static_cast<int>(row.code));
            return ret;
        }
    }
    PC_LOGE("[BYOM] Notify error reason code is invalid.");
    return 1u;
}

// issuer must point to a full block of PROJECTION_CERT_ISSUER_LEN bytes, since no length is passed
// along with it.
uint32_t ProjectionClientNotifyCertCheckFailed(const void *issuer)
{
    if (issuer == nullptr) {
        PC_LOGE("empty certfile issuer info");
        return 1u;
    }
    return ProjectionClientPostEvent(CORVALINK_ON_ERROR_NOTIFY, CORVALINK_CERT_CHECK_FAILED, 0u, 0u, issuer,
                                     PROJECTION_CERT_ISSUER_LEN, kSendLog);
}

// Like the play, mirror and share errors that follow, this one goes without a record: the
// application gets the code as param1 and null data.
uint32_t ProjectionClientNotifyPlayWhenReconnect(void)
{
    uint32_t ret = PostError(CORVALINK_PLAY_WHEN_RECONNECT, 0u, false);
    PC_LOGI("CORVALINK_PLAY_WHEN_RECONNECT, ret(%u)", ret);
    return ret;
}

uint32_t ProjectionClientNotifyPlayBadNetwork(void)
{
    uint32_t ret = PostError(CORVALINK_PLAY_BAD_NETWORK, 0u, false);
    PC_LOGI("CORVALINK_PLAY_BAD_NETWORK, ret(%u)", ret);
    return ret;
}

uint32_t ProjectionClientNotifyStartPlayButMirroring(void)
{
    uint32_t ret = PostError(CORVALINK_START_PLAY_BUT_MIRRORING, 0u, false);
    PC_LOGI("CORVALINK_START_PLAY_BUT_MIRRORING, ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t ProjectionClientNotifyMirrorWhenReconnect(void)
{
    uint32_t ret = PostError(CORVALINK_MIRROR_WHEN_RECONNECT, 0u, false);
    PC_LOGI("CORVALINK_MIRROR_WHEN_RECONNECT, ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t ProjectionClientNotifyShareMediaOpenFailed(void)
{
    uint32_t ret = PostError(CORVALINK_SHARE_MEDIA_OPEN_FAILED, 0u, false);
    PC_LOGI("CORVALINK_SHARE_MEDIA_OPEN_FAILED, ret(%u)", ret);
    return ret;
}

uint32_t ProjectionClientNotifyShareAudioUnavailable(void)
{
    uint32_t ret = PostError(CORVALINK_SHARE_AUDIO_UNAVAILABLE, 0u, false);
    PC_LOGI("CORVALINK_SHARE_AUDIO_UNAVAILABLE, ret(%u)", ret);
    return ret;
}

// Kind 4 has a code of its own and all other kinds share one. The kind itself is sent as param2,
// so the application can still tell the others apart.
uint32_t ProjectionClientNotifyPlayBadNetworkDevice(uint32_t kind)
{
    uint32_t code = kind == 4u ? CORVALINK_PLAY_BAD_NETWORK_DEV4 : CORVALINK_PLAY_BAD_NETWORK_DEV;
    uint32_t ret = PostError(code, kind, false);
    PC_LOGI("CORVALINK_PLAY_BAD_NETWORK, dev %d ret(%d)", static_cast<int>(kind), static_cast<int>(ret));
    return ret;
}

uint32_t NotifyCorvalinkKeyAppIsSupportUploadLog(uint32_t flag)
{
    PC_LOGI("reporting message: is support upload log %u", flag);
    return PostSimple(CORVALINK_ON_KEY_UPLOAD_LOG_SUPPORT, flag, 0u);
}

uint32_t NotifyCorvalinkKeyAppConnectSuccess(void)
{
    PC_LOGI("reporting message: key app connet success.");
    return PostSimple(CORVALINK_ON_CONNECTED, 0u, 0u);
}

uint32_t NotifyCorvalinkKeyAppBeginStartPlay(void)
{
    PC_LOGI("reporting message: begin to start play.");
    return PostSimple(CORVALINK_ON_KEY_BEGIN_PLAY, 0u, 0u);
}

uint32_t NotifyCorvalinkKeyAppConnecting(void)
{
    PC_LOGI("reporting message: key is connecting");
    return PostSimple(CORVALINK_ON_KEY_CONNECTING, 0u, 0u);
}

uint32_t NotifyCorvalinkKeyDiagnoseFinish(void)
{
    PC_LOGI("reporting message: key diagnose finish");
    return PostSimple(CORVALINK_ON_KEY_DIAGNOSE_FINISH, 0u, 0u);
}

// Posts one event for each call: the picture inside the event, the number of a held picture, or an
// error. type is param1 and the length of the pixels, without the head, is param2 in both picture
// cases.
uint32_t ProjectionClientNotifySnapshotResult(uint32_t type, const CorvalinkSnapshotInfo *picture)
{
    uint32_t ret;
    // A null, empty or oversized picture takes the error path, and the limit is checked before any
    // memory is asked for.
    const bool whole = picture != nullptr && picture->data != nullptr && picture->dataLen != 0u &&
                       picture->dataLen <= kSnapshotMaxLen;
    std::vector<uint8_t> block;
    if (whole) {
        try {
            // Head and pixels share one block. A failed allocation is caught and leaves the block
            // empty, so it ends in the error event and not in an exception to the caller.
            block.resize(sizeof(CorvalinkSnapshotInfo) + picture->dataLen);
        } catch (...) {
            block.clear();
        }
    }
    if (!block.empty()) {
        /* The picture goes behind its head, never as a pointer that would outlive it: inside the
         * event when it fits, else held here under the number the event carries. */
        CorvalinkSnapshotInfo head = *picture;
        // The application finds the pixels directly behind the head, at offset
        // sizeof(CorvalinkSnapshotInfo). The change is made on a copy, so the caller's picture
        // keeps its pointer.
        head.data = nullptr;
        std::memcpy(block.data(), &head, sizeof(head));
        std::memcpy(block.data() + sizeof(head), picture->data, picture->dataLen);
        // The limit is compared with head and pixels together, so pixels that would just fit alone
        // can still be held back.
        if (block.size() <= PROJECTION_MSG_MAX_BODY) {
            ret = ProjectionClientPostEvent(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED, type, picture->dataLen, 0u,
                                            block.data(), static_cast<uint32_t>(block.size()), kSendLog);
        } else {
            // The picture must be in the table before the event is posted, because the
            // notification task may handle the event at once. block has been moved from and must
            // not be read afterwards.
            const uint32_t number = HoldPicture(std::move(block));
            ret = ProjectionClientPostEvent(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED, type, picture->dataLen,
                                            kHeldPicture, &number, sizeof(number), kSendLog);
            // Without an event nobody would ask for this number, so the picture is taken out again
            // and its memory freed. It may already have been pushed out by newer ones, which is
            // why the result is ignored.
            if (ret != 0u) {
                std::vector<uint8_t> dropped;
                (void)TakeHeldPicture(number, &dropped);
            }
        }
        PC_LOGI("CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED, type %d ret(%u)", static_cast<int>(type), ret);
    } else {
        // The error code takes the place of type as param1, so the body tells which type failed.
        const CorvalinkEventValue screen = {type};
        ret = ProjectionClientPostEvent(CORVALINK_ON_ERROR_NOTIFY, CORVALINK_GET_SNAPSHOT_ERROR, 0u, 0u, &screen,
                                        sizeof(screen), kSendLog);
        PC_LOGE("CORVALINK_GET_SNAPSHOT_ERROR, type %d ret(%u)", static_cast<int>(type), ret);
    }
    return ret;
}

// A null record is allowed and gives an event with null data.
uint32_t ProjectionClientNotifyScreenPlugin(const void *record)
{
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_SCREEN_PLUGIN, 0u, 0u, 0u, record,
                                             record != nullptr ? PROJECTION_SCREEN_PLUG_LEN : 0u, kSendLog);
    PC_LOGI("reporting message: ProjectionClientNotifyScreenPlugin, ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t ProjectionClientNotifyCastAuth(const void *report)
{
    if (report == nullptr) {
        return 1u;
    }
    // The log pairs words 0 and 2 for mirror and words 1 and 3 for proj. The report must hold at
    // least these four words and is posted with PROJECTION_CAST_AUTH_LEN bytes.
    PC_LOGI("report auth mirror %d %u proj %d %u", static_cast<int>(ReadWord(report, 0)), ReadWord(report, 2),
            static_cast<int>(ReadWord(report, 1)), ReadWord(report, 3));
    return ProjectionClientPostEvent(CORVALINK_ON_CAST_AUTH_REPORT, 0u, 0u, 0u, report, PROJECTION_CAST_AUTH_LEN,
                                     kSendLog);
}

// len is sent twice: as the body length for the transport and as param2 for the application, whose
// callback is not given the body length.
uint32_t ProjectionClientNotifyStartMirrorControl(const void *data, uint32_t len, uint32_t result)
{
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_START_MIRROR_CONTROL, result, len, 0u, data, len, kSendLog);
    PC_LOGI("reporting message:StartMirrorControl, ret(%d), uiReason(%d)", static_cast<int>(ret),
            static_cast<int>(result));
    return ret;
}

uint32_t ProjectionClientNotifyStopMirrorControl(uint32_t result, uint32_t reason)
{
    uint32_t ret = PostSimple(CORVALINK_ON_STOP_MIRROR_CONTROL, result, reason);
    PC_LOGI("reporting message: StopMirrorControl, ret(%d), uiReason(%d)", static_cast<int>(ret),
            static_cast<int>(reason));
    return ret;
}

uint32_t ProjectionClientNotifyAuthorize(uint32_t result, uint32_t reason)
{
    uint32_t ret = PostSimple(CORVALINK_ON_AUTHORIZE_NOTIFY, result, reason);
    PC_LOGI("reporting message: CORVALINK_ON_AUTHORIZE_NOTIFY, ret(%d), uiReason(%d)", static_cast<int>(ret),
            static_cast<int>(reason));
    return ret;
}

uint32_t ProjectionClientNotifyMirrorConnectResult(uint32_t result, uint32_t reason)
{
    uint32_t ret = PostSimple(CORVALINK_ON_CONNECT_RESULT, result, reason);
    PC_LOGI("reporting message: CORVALINK_ON_CONNECT_RESULT, ret(%d), uiReason(%d)", static_cast<int>(ret),
            static_cast<int>(reason));
    return ret;
}

uint32_t ProjectionClientNotifyMirrorControlStatus(const CorvalinkMirrorStatus *status)
{
    if (status == nullptr) {
        return 1u;
    }
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY, 0u, sizeof(*status), 0u, status,
                                             sizeof(*status), kSendLog);
    PC_LOGI("reporting message: CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY, ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t ProjectionClientNotifyDecodeFirstFrame(void)
{
    uint32_t ret = PostSimple(CORVALINK_ON_DECODE_FIRST_FRAME_NOTIFY, 0u, 0u);
    PC_LOGI("CORVALINK_ON_DECODE_FIRST_FRAME_NOTIFY, ret(%u)", ret);
    return ret;
}

uint32_t ProjectionClientNotifyUltrasoundScanResult(const CorvalinkUltrasoundResult *result)
{
    if (result == nullptr) {
        return 1u;
    }
    return ProjectionClientPostEvent(CORVALINK_ON_ULTRASOUND_RESULT, 0u, 0u, 0u, result, sizeof(*result), kSendLog);
}

// Only the low byte is sent: a state of 0x101 arrives as 1.
uint32_t ProjectionClientNotifyMirrorToolState(uint32_t state)
{
    return PostSimple(CORVALINK_ON_MIRROR_TOOL_STATE, state & 0xFFu, 0u);
}

uint32_t ProjectionClientNotifyMirrorToolbarStatus(const char *json)
{
    if (json == nullptr) {
        return 1u;
    }
    // The scan stops after 4096 bytes, so a missing zero does not lead it further. Reaching the
    // limit means that no zero was found: 4095 characters are the most that pass, posted as 4096
    // bytes with the zero.
    const size_t len = strnlen(json, kToolbarTextMax);
    if (len == kToolbarTextMax) {
        PC_LOGE("tool bar status too long");
        return 1u;
    }
    return ProjectionClientPostEvent(CORVALINK_ON_MIRROR_TOOLBAR_STATUS_CHANGE_NOTIFY, 0u,
                                     static_cast<uint32_t>(len + 1u), 0u, json, static_cast<uint32_t>(len + 1u), kNoSendLog);
}

uint32_t NotifyAudioDeviceStatus(uint32_t available, const char *name)
{
    // A null name becomes an empty text, so the body is at least the terminating zero and the name
    // can be read as a string.
    const char *text = name != nullptr ? name : "";
    PC_LOGI("NotifyAudioDeviceStatus, isAvailable(%u), devName(%s)", available, text);
    return ProjectionClientPostEvent(CORVALINK_ON_AUDIO_DEVICE_STATUS, available, 0u, 0u, text,
                                     static_cast<uint32_t>(std::strlen(text) + 1u), kSendLog);
}

uint32_t ProjectionClientNotifyHardEncoderStatus(uint32_t available)
{
    PC_LOGI("Hard encoder isAvailable(%u)", available);
    return PostSimple(CORVALINK_ON_HARD_ENCODER_STATUS, available, 0u);
}

uint32_t ProjectionClientNotifyDiagnosisResult(const char *json)
{
    if (json == nullptr) {
        return 1u;
    }
    // The length counts the zero and goes out as param2 as well, so the application gets a
    // terminated text and its size. json itself must be terminated.
    uint32_t len = static_cast<uint32_t>(std::strlen(json) + 1u);
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY, 0u, len, 0u, json, len, kSendLog);
    PC_LOGI("reporting message: CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY len %u, ret(%d)", len, static_cast<int>(ret));
    return ret;
}

uint32_t NotifyLogUploadVerifyCodeResult(const LogUploadVerifyCodeResult *result)
{
    if (result == nullptr) {
        return 1u;
    }
    // The certificate fields have fixed sizes; strnlen stops at the end of a field that is filled
    // without a zero.
    auto text = [](const char *field, size_t size) { return std::string(field, strnlen(field, size)); };
    Json::Value root(Json::objectValue);
    root["errCode"] = result->errCode;
    Json::Value cert(Json::objectValue);
    cert["user"] = text(result->user, sizeof(result->user));
    cert["issuer"] = text(result->issuer, sizeof(result->issuer));
    cert["notBefore"] = text(result->notBefore, sizeof(result->notBefore));
    cert["notAfter"] = text(result->notAfter, sizeof(result->notAfter));
    /* The application takes only JSON true as over due. */
    cert["isOverDue"] = result->isOverDue != 0u;
    root["expiredCertInfo"] = cert;
    const std::string json = Styled(root);
    PC_LOGI("NotifyLogUploadVerifyCodeResult json: %s", json.c_str());
    // c_str() supplies the terminating zero that the extra byte stands for. The text of
    // NotifyLogUploadVerifyCodeResult follows the same rule as the diagnosis result: length as
    // param2, text as body.
    uint32_t len = static_cast<uint32_t>(json.size() + 1u);
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT, 0u, len, 0u, json.c_str(), len,
                                             kSendLog);
    PC_LOGI("reporting message: CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t NotifyLogUploadResult(uint32_t result)
{
    PC_LOGI("NotifyLogUploadResult(result=%d)", static_cast<int>(result));
    // The result is the four-byte body and param2 gives its size; param1 stays 0. The result of a
    // diagnosis file upload is posted the same way.
    uint32_t ret = PostWord(CORVALINK_ON_LOG_UPLOAD_RESULT, sizeof(result), result);
    PC_LOGI("reporting message: CORVALINK_ON_LOG_UPLOAD_RESULT ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t NotifyDiagnosisFileUploadResult(uint32_t result)
{
    PC_LOGI("NotifyDiagnosisFileUploadResult result(%d)", static_cast<int>(result));
    uint32_t ret = PostWord(CORVALINK_ON_DIAGNOSIS_FILE_UPLOAD_RESULT, sizeof(result), result);
    PC_LOGI("reporting message: CORVALINK_ON_DIAGNOSIS_FILE_UPLOAD_RESULT ret(%d)", static_cast<int>(ret));
    return ret;
}

uint32_t NotifyDecDisplayAbnormal(const char *text, uint32_t len)
{
    // The precision limits the logged text to len characters, so it needs no terminating zero for
    // this line.
    PC_LOGI("NotifyDecDisplayAbnormal dataLen(%u), data(%.*s)", len, static_cast<int>(len),
            text != nullptr ? text : "");
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_DEFAULT_SPEAKER_CHANGE_NOTIFY, len, 0u, 0u, text,
                                             text != nullptr ? len : 0u, kSendLog);
    PC_LOGI("reporting message: CORVALINK_ON_DEFAULT_SPEAKER_CHANGE_NOTIFY ret(%d)", static_cast<int>(ret));
    return ret;
}

// Goes out through ProjectionClientPostRequest and not as an event. The block is the event id, the
// length and then the text: a text of 5 bytes makes 13 bytes, with the text at offset 8. Any
// failure of the post is returned as 1.
uint32_t ProjectionClientNotifySubscriber(uint32_t eventId, const char *text, uint32_t len)
{
    uint32_t total = len + 2u * static_cast<uint32_t>(sizeof(uint32_t));
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[total]);
    if (!raw) {
        PC_LOGE("new rawMem failed");
        return 1u;
    }
    std::memcpy(raw.get(), &eventId, sizeof(eventId));
    std::memcpy(raw.get() + sizeof(eventId), &len, sizeof(len));
    // With a length of 0 the text may be null and only the eight bytes in front are sent. A null
    // text with a nonzero length is refused with EINVAL.
    if (len != 0u) {
        int err = text != nullptr ? memcpy_s(raw.get() + 8, len, text, len) : EINVAL;
        if (err != 0) {
            PC_LOGE("strcpy_s failed ret %d", err);
            return 1u;
        }
    }
    uint32_t ret = ProjectionClientPostRequest(PROJECTION_MSG_SUBSCRIBER, 0u, raw.get(), total, 1u);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientNotifySubscriber ret :%u", ret);
        return 1u;
    }
    return 0u;
}

// An upper bound for the clients kept in the list, found by measuring real texts, so it follows
// changes in ListJson and Styled. Real names make records longer, so PostedListText still has to
// check the final size.
size_t ProjectionClientCastListRecordsMax(void)
{
    // Worked out at the first call and kept, since neither the record format nor the body limit
    // changes while running.
    static const size_t kMax = [] {
        const std::vector<CastClientInfo> shortest{ShortestRecord(), ShortestRecord()};
        const size_t one = Styled(ListJson(shortest, 1u, 0u)).size();
        const size_t two = Styled(ListJson(shortest, 2u, 0u)).size();
        // The difference is the cost of one more client with its comma and line breaks. Should one
        // client make 200 bytes and two 350, a record costs 150 and the frame 50, or 59 with the
        // zero and the spare digits.
        const size_t perRecord = two - one;
        /* The list's frame, its terminating zero and room for the digits of a larger count. */
        const size_t frame = one - perRecord + 1u + 8u;
        return (PROJECTION_MSG_MAX_BODY - frame) / perRecord;
    }();
    return kMax;
}

// Adds one page to the shared list and posts the whole list once it is complete. A null json adds
// nothing and posts a finished list again. While pages are still to come it returns 0 without an
// event.
uint32_t ProjectionClientNotifyCastClientList(const char *json, uint32_t len)
{
    CastClientList *list = ProjectionClientTcpCastList();
    if (list == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return 1u;
    }
    std::string out;
    {
        // Held while the page is read, the list sorted and the text built, so no other thread
        // changes the list in between. The text is kept in out, so the post itself runs after the
        // lock is released.
        std::lock_guard<std::mutex> guard(list->lock);
        if (json != nullptr) {
            ReadCastPage(*list, json, len);
        }
        if (!list->complete) {
            return 0u;
        }
        PC_LOGI("clientList size %u", static_cast<uint32_t>(list->clients.size()));
        // Must come before PostedListText, which cuts from the end and so leaves out the last sort
        // classes first. std::sort is not stable: clients of the same class may change places.
        std::sort(list->clients.begin(), list->clients.end(),
                  [](const CastClientInfo &a, const CastClientInfo &b) { return SortClass(a) < SortClass(b); });
        // Works on a copy because PostedListText adds to it. Adding to list->dropped itself would
        // count the same clients again each time the list is posted.
        uint32_t dropped = list->dropped;
        out = PostedListText(list->clients, &dropped);
        // The posted number in the log is what remains of all entries: with 700 clients in the
        // list, 10 dropped on reading and 60 dropped in total, it is 700 + 10 - 60 = 650.
        if (dropped != 0u) {
            PC_LOGE("cast client list too long to post: %u entries dropped, %u posted", dropped,
                    static_cast<uint32_t>(list->clients.size() + list->dropped - dropped));
        }
    }
    // Counts the zero, and is sent as param1 here, whereas the diagnosis result sends its length
    // as param2.
    uint32_t dataLen = static_cast<uint32_t>(out.size() + 1u);
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_CAST_CLIENT_LIST, dataLen, 0u, 0u, out.c_str(), dataLen,
                                             kSendLog);
    PC_LOGI("ntf client list %s", out.c_str());
    PC_LOGI("ntf client list data len %u, ret %d", dataLen, static_cast<int>(ret));
    return ret;
}

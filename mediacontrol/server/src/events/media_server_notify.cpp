// Media events: published from the server task to every subscriber of the event message, and
// the marked ones kept in a history of the last events for diagnosis.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "media_server_observers.h"
#include "media_timer.h"
#include "vyra_os_mem.h"

namespace {
// Sends a media event to the message bus and, once the broadcast has succeeded, enters it in a
// history in memory. MediaSrvNotifySubscriber packs a header and the payload into one block,
// broadcasts it and then calls Record. Record looks the event up in a fixed catalogue, which
// decides whether it is kept and which printers turn its payload into text. Summaries and long
// details go into two rings, linked by an index at the start of the summary. One mutex guards both
// rings for Record and for the functions that print them.
const char *const kFile = "media_server_notify";
constexpr uint32_t kRingSize = 200;

using MediaEventPrinter = std::function<std::string(const char *data, uint32_t length)>;

// An empty printer leaves its part out: without paramsPrinter the record gets no summary text, and
// without detailPrinter nothing enters the detail ring.
struct MediaSrvEventInfo {
    bool recordHistory = false;
    std::string name;
    MediaEventPrinter paramsPrinter;
    MediaEventPrinter detailPrinter;
};

struct MediaNotifyRecord {
    uint32_t slot = 0;
    // VYRA_MEDIA_EVT_END marks a slot that was never written. Published events lie below it, so
    // the print loops can stop at the first slot that holds it.
    int32_t event = VYRA_MEDIA_EVT_END;
    std::string time;
    std::string params;
};

struct MediaNotifyDetailRecord {
    int32_t event = VYRA_MEDIA_EVT_END;
    std::string time;
    std::string detail;
};

bool ParseJson(const char *data, MediaJson &json)
{
    return GetJsonValue(std::string(data), json) == 0;
}

// A missing id gives an empty part, and the callers append fields that bring their own leading
// space, as in strmId:0x10 rate:4000.
std::string StreamPart(const MediaJson &json)
{
    if (!json.IsMember("streamId")) {
        return "";
    }
    char buf[32];
    if (std::snprintf(buf, sizeof(buf), "strmId:%#x", json["streamId"].AsUInt()) < 0) {
        return "";
    }
    return buf;
}

// Keeps the payload up to its first terminator. A null data would be undefined behaviour in the
// std::string conversion; Record calls printers only when data is not null.
std::string PrintRawDetail(const char *data, uint32_t)
{
    return data;
}

std::string PrintRateLimitParams(const char *data, uint32_t)
{
    MediaJson json;
    if (!ParseJson(data, json)) {
        return "";
    }
    std::string out = StreamPart(json);
    if (json.IsMember("recvTotalBandwidth")) {
        out += " rate:" + std::to_string(json["recvTotalBandwidth"].AsUInt());
    }
    return out;
}

std::string PrintRunStatusParams(const char *data, uint32_t)
{
    static const char *const kNames[] = {"INVAILD", "CREATE", "READY", "STOP", "SUSPEND", "RUNNING", "DESTORY"};
    MediaJson json;
    if (!ParseJson(data, json)) {
        return "";
    }
    std::string out = StreamPart(json);
    if (json.IsMember("status")) {
        int status = json["status"].AsInt();
        // The bound is the number of entries in kNames and must change with it. Status 5 prints
        // RUNNING, while 7 prints UNKNOWN(7).
        if (status >= 0 && status < 7) {
            out += std::string(" ") + kNames[status];
        } else {
            out += " UNKNOWN(" + std::to_string(status) + ")";
        }
    }
    return out;
}

// Serves both the plug and the resolution events, so each field is optional and printed only when
// present. A payload with all of them could give devId:0x3 HDMI IN type:0 w:1920 h:1080 fps:60.
std::string PrintPortParams(const char *data, uint32_t)
{
    MediaJson json;
    if (!ParseJson(data, json)) {
        return "";
    }
    std::string out;
    if (json.IsMember("deviceId")) {
        char buf[32];
        if (std::snprintf(buf, sizeof(buf), "devId:%#x", json["deviceId"].AsUInt()) < 0) {
            return "";
        }
        out += buf;
    }
    if (json.IsMember("deviceName")) {
        out += " " + json["deviceName"].AsString();
    }
    if (json.IsMember("plugStatus")) {
        out += json["plugStatus"].AsInt() != 0 ? " IN" : " OUT";
    }
    if (json.IsMember("mainAuxType")) {
        out += " type:" + std::to_string(json["mainAuxType"].AsInt());
    }
    if (json.IsMember("format")) {
        const MediaJson &format = json["format"];
        out += " w:" + std::to_string(format["width"].AsInt()) + " h:" + std::to_string(format["height"].AsInt()) +
               " fps:" + std::to_string(format["fps"].AsInt());
    }
    return out;
}

// All three fields are required, unlike in PrintPortParams: if one is missing the whole summary is
// empty.
std::string PrintByomRequestParams(const char *data, uint32_t)
{
    MediaJson json;
    if (!ParseJson(data, json) || !json.IsMember("deviceId") || !json.IsMember("type") || !json.IsMember("data")) {
        return "";
    }
    // With every number at its longest the text has 52 characters, so it fits with its terminator.
    // Check this sum again when adding a field.
    char buf[64];
    if (std::snprintf(buf, sizeof(buf), "devId:%#x   type:%u   data:%u", json["deviceId"].AsUInt(),
                      json["type"].AsUInt(), json["data"].AsUInt()) < 0) {
        return "";
    }
    return buf;
}

std::string PrintCreateAndHoldParams(const char *data, uint32_t)
{
    MediaJson json;
    if (!ParseJson(data, json) || !json.IsMember("type") || !json.IsMember("state") || !json.IsMember("deviceId")) {
        return "";
    }
    char buf[64];
    if (std::snprintf(buf, sizeof(buf), "type:%#x state:%u deviceId:%#x", json["type"].AsUInt(),
                      json["state"].AsUInt(), json["deviceId"].AsUInt()) < 0) {
        return "";
    }
    return buf;
}

// The history and its catalogue, shared by every publishing thread and the print functions.
struct History {
    // Held by Record while the printers run, so a printer must not call back into Record or the
    // print functions: std::mutex is not recursive.
    std::mutex lock;
    std::unordered_map<int32_t, MediaSrvEventInfo> events;
    MediaNotifyRecord records[kRingSize];
    MediaNotifyDetailRecord details[kRingSize];
    // Index of the newest record, not of the next free slot. It is advanced before each write, so
    // the first event lands in slot 1 and the 200th in slot 0, as (199 + 1) % 200 is 0.
    uint32_t cursor = 0;
    uint32_t detailCursor = 0;

    History()
    {
        struct Row {
            int32_t id;
            const char *name;
            bool history;
            MediaEventPrinter summary;
            MediaEventPrinter detail;
        };
        // The ids must match the VyraMediaEvent values that Record looks up. Rows with history set
        // to false are in the catalogue but are not stored. If an id were listed twice, emplace
        // would keep the first row and ignore the second.
        const Row rows[] = {
            {0, "STREAM_FIR", false, nullptr, nullptr},
            {1, "STREAM_FLOW_IND", false, nullptr, nullptr},
            {2, "STREAM_FLOW_REQ", false, nullptr, nullptr},
            {3, "STREAM_RATE_LIMIT", true, PrintRateLimitParams, nullptr},
            {4, "STREAM_RUN_STATUS", true, PrintRunStatusParams, nullptr},
            {5, "LAYOUT_CHANGE", true, PrintLayoutChangeParams, PrintRawDetail},
            {6, "LAYOUT_SURFACE_DISPLAY", true, nullptr, PrintRawDetail},
            {7, "LAYOUT_VIEW_UPDATE", false, nullptr, nullptr},
            {8, "LAYOUT_FROZEN", true, nullptr, PrintRawDetail},
            {9, "MOUSE_DISPLAY", true, nullptr, nullptr},
            {10, "PORT_PLUG_STATE", true, PrintPortParams, nullptr},
            {11, "PORT_RESOLUTION", true, PrintPortParams, nullptr},
            {12, "SCREENSHOT_STATUS", true, nullptr, nullptr},
            {13, "SERVICE_STATUS", true, nullptr, nullptr},
            {14, "SPEAKER_VOLUME", false, nullptr, nullptr},
            {15, "MIC_VOLUME", false, nullptr, nullptr},
            {16, "CAMERA_ACCESS_FORBIDDEN", true, nullptr, nullptr},
            {19, "DEVICE_MUTED", true, nullptr, nullptr},
            {21, "AVAILABLE_LAYOUT", true, nullptr, nullptr},
            {22, "PREVIEW", true, nullptr, nullptr},
            {24, "CREATE_AND_HOLD_STREAM", true, PrintCreateAndHoldParams, PrintRawDetail},
            {25, "BYOM_REQUEST", true, PrintByomRequestParams, nullptr},
            {26, "AUDIO_BUSINESS", false, nullptr, nullptr},
            {27, "CONTENT_UPDATE", true, PrintContentUpdateParams, PrintRawDetail},
            {29, "OPEN_APPLICATION", true, nullptr, PrintRawDetail},
            {30, "CHECK_FILE_RESULT", true, nullptr, nullptr},
            {36, "VIDEO_BUSINESS", false, nullptr, nullptr},
            {41, "TRIPLE_SCREEN_LAYOUT_CHANGE", true, nullptr, PrintRawDetail},
        };
        for (const Row &row : rows) {
            MediaSrvEventInfo info;
            info.recordHistory = row.history;
            info.name = row.name;
            info.paramsPrinter = row.summary;
            info.detailPrinter = row.detail;
            events.emplace(row.id, std::move(info));
        }
    }
};

// The function-local static is built once, under the language's own locking, so it is ready even
// for a caller that runs before g_historyMade is initialized.
History &GetHistory()
{
    static History history;
    return history;
}
// Made when the library is loaded.
const bool g_historyMade = (GetHistory(), true);

void Record(VyraMediaEvent event, const void *data, uint32_t length)
{
    History &h = GetHistory();
    std::lock_guard<std::mutex> guard(h.lock);
    // Looked up, never inserted: an id without a row is not recorded and costs nothing.
    auto found = h.events.find(event);
    // This test comes before the cursor moves, so events that are not kept, such as the volume
    // reports, do not push older records out of the ring.
    if (found == h.events.end() || !found->second.recordHistory) {
        return;
    }
    const MediaSrvEventInfo &info = found->second;
    h.cursor = (h.cursor + 1) % kRingSize;
    MediaNotifyRecord &record = h.records[h.cursor];
    record.slot = h.cursor;
    record.event = event;
    record.time = MediaSystemTime::GetLocalString();
    // The slot may still hold the text of an event from 200 records ago, and the steps below
    // either append to it or are skipped.
    record.params.clear();
    // The printers read the payload as text: a copy with a terminator keeps them inside it.
    std::string text;
    if (data != nullptr) {
        text.assign(static_cast<const char *>(data), length);
    }
    if (data != nullptr && info.detailPrinter) {
        // The detail ring moves only for events that have a detail, so its index differs from the
        // record's slot. Each step here goes with a step of the record ring, so a detail is not
        // overwritten while the record that names it is still held.
        h.detailCursor = (h.detailCursor + 1) % kRingSize;
        MediaNotifyDetailRecord &detail = h.details[h.detailCursor];
        detail.event = event;
        detail.time = record.time;
        detail.detail = info.detailPrinter(text.c_str(), length);
        // Puts the detail's index in front of the summary. A record that starts with 17 has its
        // full text under MediaSrvPrintEventDetail(17).
        record.params = std::to_string(h.detailCursor) + " ";
    }
    if (data != nullptr && info.paramsPrinter) {
        record.params += info.paramsPrinter(text.c_str(), length);
    }
}

// Takes no lock itself; both callers already hold it.
std::string NameOf(History &h, int32_t event)
{
    auto found = h.events.find(event);
    return found == h.events.end() ? "" : found->second.name;
}
} // namespace

void MediaSrvRecordEventForTest(VyraMediaEvent event, const void *data, uint32_t length)
{
    Record(event, data, length);
}

size_t MediaSrvEventCatalogueSizeForTest()
{
    History &h = GetHistory();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.events.size();
}

// May be called from several threads: the block is local to the call, and only Record takes the
// history lock, after the broadcast. Failures are logged and not reported to the caller.
void MediaSrvNotifySubscriber(VyraMediaEvent event, const void *data, unsigned length)
{
    // A number outside the enumeration is no media event: no subscriber could read it.
    if (event < 0 || event >= VYRA_MEDIA_EVT_END) {
        static std::atomic<bool> logged{false};
        // exchange returns the old value, so exactly one thread sees false and the message is
        // logged once per process, however many bad numbers arrive.
        if (!logged.exchange(true)) {
            MEDIA_SRV_LOG(ERROR, "MediaSrvNotifySubscriber", kFile, "unknown event:%d dropped!",
                          static_cast<int>(event));
        }
        return;
    }
    OsMsgBroadcastInfo entry;
    std::memset(&entry, 0, sizeof(entry));
    static_assert(sizeof(MEDIA_CTL_SRV_TASK_NAME) <= sizeof(entry.srcTaskName), "task name fits");
    std::memcpy(entry.srcTaskName, MEDIA_CTL_SRV_TASK_NAME, sizeof(MEDIA_CTL_SRV_TASK_NAME));
    // The bus refuses such blocks anyway; the check keeps the size sum inside 32 bits.
    if (length > 0x7FFFFFFFu - sizeof(MediaNotifyDataInfo)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvNotifySubscriber", kFile, "malloc failed!");
        return;
    }
    // The length check above keeps this sum at or below 0x7FFFFFFF, so it also fits the signed
    // dataLen field set further down.
    size_t total = sizeof(MediaNotifyDataInfo) + length;
    auto *info = static_cast<uint8_t *>(
        OsMemMallocSetCharMon(total, OS_MEM_TYPE_DYN, 0u, 0u, static_cast<uint32_t>(__LINE__), __FILE__));
    if (info == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvNotifySubscriber", kFile, "malloc failed!");
        return;
    }
    // Needed for the case of a null data with a length above 0: nothing is copied then, and
    // subscribers receive zero bytes as the payload.
    std::memset(info, 0, total);
    MediaNotifyDataInfo head;
    head.event = static_cast<uint32_t>(event);
    head.length = length;
    std::memcpy(info, &head, sizeof(head));
    if (data != nullptr && length != 0) {
        std::memcpy(info + sizeof(head), data, length);
    }
    entry.eventId = MEDIA_SRV_EVENT_MSG_ID;
    entry.dataLen = static_cast<int32_t>(total);
    entry.data = info;
    uint32_t ret = OsMsgBroadcastEvent(&entry, 1);
    // A failed broadcast releases the block and returns before Record, so the history holds no
    // event that the bus reported as failed.
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvNotifySubscriber", kFile, "broad[%d] cast event failed![%#x]",
                      static_cast<int>(event), ret);
        (void)OSMemTypeFreeMon(info, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
        return;
    }
    // Reads the caller's data and not the block, so a null data stays null here and no printer
    // runs.
    Record(event, data, length);
    (void)OSMemTypeFreeMon(info, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
}

// Prints the newest records first. A count outside 1 to 200 gives an error text; a larger count
// than there are records prints what is held, and an empty history gives the heading alone.
std::string MediaSrvPrintNotifyEvent(int count)
{
    if (count < 1 || count > static_cast<int>(kRingSize)) {
        return "invalid msg number!";
    }
    std::string out = " No |        Time        |        Event Type        |                 Params                 \n";
    History &h = GetHistory();
    std::lock_guard<std::mutex> guard(h.lock);
    uint32_t pos = h.cursor;
    for (int added = 0; added < count; ++added) {
        const MediaNotifyRecord &record = h.records[pos];
        if (record.event == VYRA_MEDIA_EVT_END) {
            break;
        }
        char line[256];
        // The widths are minimums, so longer fields shift the columns, and snprintf limits the row
        // to the 255 characters that fit in the buffer.
        int n = std::snprintf(line, sizeof(line), "%4u %20s %25s %40s\n", record.slot, record.time.c_str(),
                              NameOf(h, record.event).c_str(), record.params.c_str());
        if (n < 0) {
            break;
        }
        out += line;
        // Steps back with an explicit wrap, because pos is unsigned: after slot 0 comes 199.
        pos = pos == 0 ? kRingSize - 1 : pos - 1;
    }
    return out;
}

std::string MediaSrvPrintAllEventDetail()
{
    std::string out;
    History &h = GetHistory();
    std::lock_guard<std::mutex> guard(h.lock);
    uint32_t pos = h.detailCursor;
    for (uint32_t added = 0; added < kRingSize; ++added) {
        const MediaNotifyDetailRecord &record = h.details[pos];
        if (record.event == VYRA_MEDIA_EVT_END) {
            break;
        }
        char line[128];
        // Prints pos, the same index that Record puts in front of the summary, so the two listings
        // can be matched.
        if (std::snprintf(line, sizeof(line), "MediaNotifyDetail: %4u %20s %35s\n", pos, record.time.c_str(),
                          NameOf(h, record.event).c_str()) < 0) {
            break;
        }
        out += line;
        // Appended outside the fixed buffer, so the detail is not limited by its size.
        out += record.detail;
        pos = pos == 0 ? kRingSize - 1 : pos - 1;
    }
    return out;
}

// Takes an index of the detail ring, not a record's slot number. A slot not yet used gives an
// empty string, as an index out of range does. The text is copied while the lock is held, so later
// events cannot change the result.
std::string MediaSrvPrintEventDetail(int index)
{
    if (index < 0 || index >= static_cast<int>(kRingSize)) {
        return "";
    }
    History &h = GetHistory();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.details[index].detail;
}

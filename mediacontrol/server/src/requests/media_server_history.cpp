// The request history: two rings of 200 slots written by the server task after a served
// request, read by the print functions from any thread. One lock keeps a print from reading a
// slot while it is written.
#include "media_server_history.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "media_server_device_ops.h"
#include "media_server_device_requests.h"
#include "media_server_stream.h"
#include "media_timer.h"
#include "media_server_resource.h"
#include "media_server_stream_requests.h"
#include "media_server_reply.h"

namespace {

constexpr uint32_t kEmpty = kMsgHistoryEmpty;
constexpr size_t kDetailTextLen = 6144;
constexpr size_t kLineLen = 256;
constexpr size_t kDetailLineLen = 128;
constexpr uint32_t kCodecParamType = 0x2040000;
constexpr uint32_t kNoStreamType = 0x4280001;

struct MsgRecord {
    uint32_t no = 0;
    std::string time;
    uint32_t msgId = kEmpty;
    std::string name;
    std::string caller;
    std::string params;
};

struct DetailRecord {
    uint32_t msgId = kEmpty;
    std::string data;
    std::string time;
};

struct History {
    std::mutex lock;
    std::array<MsgRecord, kMsgHistorySize> records;
    std::array<DetailRecord, kMsgHistorySize> details;
    uint32_t position = 0;
    uint32_t detailPosition = 0;
};

History &TheHistory()
{
    static History history;
    return history;
}

const char *CatalogueName(uint32_t msgId)
{
    auto found = MediaSrvMsgTable().find(msgId);
    return found != MediaSrvMsgTable().end() ? found->second.name : "";
}

// A device command that only moves the presentation source is too frequent to keep; the
// command text follows the device id and its length.
bool RecordsDeviceControl(const TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen <= 8) {
        return true;
    }
    const char *text = static_cast<const char *>(msg->data) + 8;
    if (!MediaCheckValidString(text, msg->dataLen - 8)) {
        return true;
    }
    return MediaDeviceIsRecordDeviceControl(text);
}

bool PassesGate(const TagMsgBlock *msg)
{
    if (msg->msgId == DEVICE_CONTROL) {
        return RecordsDeviceControl(msg);
    }
    if (msg->msgId == STREAM_SET_PARAM) {
        return msg->data == nullptr || msg->dataLen < 8 || MediaReadU32(msg->data, 4) != kCodecParamType;
    }
    return true;
}

} // namespace

const std::unordered_map<uint32_t, MediaSrvFormatter> &MediaSrvMsgDetailTable()
{
    static const std::unordered_map<uint32_t, MediaSrvFormatter> table = {
        {DEVICE_CONTROL, MediaSrvDevCtrlDetailText},
        {STREAM_SET_PARAM, MediaSrvSetParamDetail},
        {STREAM_SET_PARAMETERS, MediaSrvStreamParametersDetail},
        {STREAM_CONTROL, MediaSrvStreamCtrlDetail},
        {START_STREAM_PREVIEW, MediaSrvStartPreviewDetail},
        {SET_VIEW_ATTRIBUTE, MediaSrvSetViewAttributeDetail},
        {SET_SURFACE_VIEW_INFO, MediaSrvDetailText},
        {ACTIVITY_STATUS, MediaSrvDetailText},
        {RETURN_APPLICATION_VIEW, MediaSrvDetailText},
        {REQUEST_LAYOUT, MediaSrvDetailText},
        {REPLACE_STRM, MediaSrvDetailText},
        {UPDATE_LAYOUT, MediaSrvDetailText},
        {UPDATE_VIEW, MediaSrvDetailText},
        {CLONE, MediaSrvDetailText},
    };
    return table;
}

std::string MediaSrvDetailText(const TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr) {
        return "data is null";
    }
    // Read only inside the data: a text without its end stops at the data's end.
    const char *text = static_cast<const char *>(msg->data);
    size_t len = strnlen(text, msg->dataLen);
    if (len >= kDetailTextLen) {
        return "get device Type param failed!";
    }
    return std::string(text, len);
}

void MediaSrvRecordMsg(const TagMsgBlock *msg, const MediaSrvMsgInfo &entry, int result, bool enabled)
{
    if (!enabled || msg == nullptr || result != 0 || !entry.recordHistory || !PassesGate(msg)) {
        return;
    }
    History &history = TheHistory();
    std::lock_guard<std::mutex> guard(history.lock);
    history.position = history.position == kMsgHistorySize - 1 ? 0 : history.position + 1;
    std::string params = "NULL";
    auto detail = MediaSrvMsgDetailTable().find(msg->msgId);
    if (detail != MediaSrvMsgDetailTable().end() && entry.formatter == nullptr && msg->dataLen <= kMsgDetailMaxLen) {
        history.detailPosition = (history.detailPosition + 1) % kMsgHistorySize;
        DetailRecord &slot = history.details[history.detailPosition];
        slot.data = detail->second(msg);
        slot.msgId = msg->msgId;
        slot.time = MediaSystemTime::GetLocalString();
        params = std::to_string(history.detailPosition);
        if (msg->msgId == STREAM_SET_PARAM && msg->data != nullptr && msg->dataLen >= 4) {
            uint32_t type = 0;
            if (MediaGetStreamType(MediaReadU32(msg->data, 0), type) != 0) {
                type = kNoStreamType;
            }
            params += " " + MediaStreamTypeName(type);
        }
    }
    MsgRecord &record = history.records[history.position];
    record.no = history.position;
    record.time = MediaSystemTime::GetLocalString();
    record.msgId = msg->msgId;
    record.name = entry.name;
    record.caller = std::string(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName)));
    record.params = entry.formatter != nullptr ? entry.formatter(msg) : params;
}

void MediaSrvClearHistoryForTest()
{
    History &history = TheHistory();
    std::lock_guard<std::mutex> guard(history.lock);
    history.records.fill(MsgRecord());
    history.details.fill(DetailRecord());
    history.position = 0;
    history.detailPosition = 0;
}

std::string MediaSrvPrintMsg(int count)
{
    const MediaSrvMsgStatistics &stats = MediaSrvStatistics();
    std::string text = "msgNum: " + std::to_string(stats.msgNum.load(std::memory_order_relaxed)) +
                       " lastMsgId: " + std::to_string(stats.lastMsgId.load(std::memory_order_relaxed)) + "\n";
    if (count < 1 || count > static_cast<int>(kMsgHistorySize)) {
        return text + "invalid msg number!";
    }
    text += " No |      Time         |            Message Type           |         Caller       |          Params       \n";
    History &history = TheHistory();
    std::lock_guard<std::mutex> guard(history.lock);
    uint32_t at = history.position;
    for (int i = 0; i < count; ++i) {
        const MsgRecord &record = history.records[at];
        if (record.msgId == kEmpty) {
            break;
        }
        std::string line = MediaSrvTextOf(kLineLen, "", "%4u %20s %35s %20s %30s\n", record.no, record.time.c_str(),
                                record.name.c_str(), record.caller.c_str(), record.params.c_str());
        if (line.empty()) {
            break;
        }
        text += line;
        at = at == 0 ? kMsgHistorySize - 1 : at - 1;
    }
    return text;
}

std::string MediaSrvPrintDetailMsg(int index)
{
    if (static_cast<uint32_t>(index) >= kMsgHistorySize) {
        return "invalid msg number!";
    }
    History &history = TheHistory();
    std::lock_guard<std::mutex> guard(history.lock);
    return history.details[static_cast<uint32_t>(index)].data;
}

std::string MediaSrvPrintAllDetailMsg()
{
    std::string text;
    History &history = TheHistory();
    std::lock_guard<std::mutex> guard(history.lock);
    uint32_t at = history.detailPosition;
    for (uint32_t i = 0; i < kMsgHistorySize; ++i) {
        const DetailRecord &slot = history.details[at];
        if (slot.msgId == kEmpty) {
            break;
        }
        std::string line = MediaSrvTextOf(kDetailLineLen, "", "MediaMsgDetail: %4u %20s %35s\n", at, slot.time.c_str(),
                                CatalogueName(slot.msgId));
        if (line.empty()) {
            break;
        }
        text += line + slot.data;
        at = at == 0 ? kMsgHistorySize - 1 : at - 1;
    }
    return text;
}

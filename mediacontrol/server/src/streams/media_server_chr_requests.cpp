// The two statistics requests: the records of a list of streams, and those of the devices.
#include <cstring>

#include "media_server_chr.h"
#include "media_server_internal.h"
#include "vyra_os_mem.h"

namespace {

// Answers both requests in the same way: check the message, collect the records, then send one
// buffer made of a 12-byte header and the records, or a failure header alone. SendRecords and
// Answerable are templates because the two record types differ only in size. The return value is
// separate from the reply: a request without usable records gets a failure header, yet its handler
// returns 0.
const char *const kFile = "media_server_msg_chr";
constexpr uint32_t kHeaderLen = 12;

// Sends the header layout of a success with no records behind it, so the receiver can parse both
// replies alike. msg must not be null.
void SendFailure(TagMsgBlock *msg)
{
    const int32_t header[3] = {-1, 0, 0};
    (void)OsMsgSynSendResp(msg, header, sizeof(header));
}

// {0, count, bytes} and the records, from one monitored buffer freed on every path.
template <typename Record> int SendRecords(TagMsgBlock *msg, const char *function, const std::vector<Record> &records)
{
    // The byte count leaves out the header: two stream records give 544, in a reply of 556 bytes.
    // With at most 64 records the sum stays far within 32 bits.
    const uint32_t bytes = static_cast<uint32_t>(records.size() * sizeof(Record));
    auto *buffer = static_cast<uint8_t *>(OsMemMallocSetCharMon(kHeaderLen + bytes, OS_MEM_TYPE_DYN, 0u, 0u,
                                                                static_cast<uint32_t>(__LINE__), __FILE__));
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "malloc failed!");
        return -1;
    }
    const int32_t result = 0;
    const uint32_t count = static_cast<uint32_t>(records.size());
    std::memcpy(buffer, &result, 4);
    std::memcpy(buffer + 4, &count, 4);
    std::memcpy(buffer + 8, &bytes, 4);
    for (size_t i = 0; i < records.size(); ++i) {
        std::memcpy(buffer + kHeaderLen + i * sizeof(Record), records[i].data(), sizeof(Record));
    }
    uint32_t ret = OsMsgSynSendResp(msg, buffer, kHeaderLen + bytes);
    (void)OSMemTypeFreeMon(buffer, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "send resp failed:%#x!", ret);
        return -1;
    }
    return 0;
}

// Accepts 1 to 64 records. A larger set is refused as a whole, not cut short: 11 streams with six
// records each make 66 and get the failure header.
template <typename Record> bool Answerable(const std::vector<Record> &records)
{
    return !records.empty() && records.size() <= kChrMaxRecords;
}

} // namespace

int MediaSrvStreamGetChrParamHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStreamGetChrParamHandler";
    if (!MediaSrvCheckMsgData(msg, CHR_STREAM_GET_PARAM)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data check failed!");
        if (msg != nullptr) {
            SendFailure(msg);
        }
        return -1;
    }
    // The length is fixed at 4 + 100 * 4 = 404 bytes whatever the count says, which is why all 100
    // ids can be copied below even if fewer are used.
    if (msg->data == nullptr || msg->dataLen != kChrStreamRequestLen) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr or dataLen[%u] error!", msg->dataLen);
        SendFailure(msg);
        return -1;
    }
    const uint32_t count = MediaReadU32(msg->data, 0);
    // The request has room for 100 ids; a larger count is refused rather than read past them.
    if (count > kChrMaxRequestIds) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "stream count[%u] error!", count);
        SendFailure(msg);
        return -1;
    }
    uint32_t ids[kChrMaxRequestIds];
    // Copying gives a properly aligned array, whatever the alignment of the payload; only the
    // first count entries are looked up.
    std::memcpy(ids, static_cast<const uint8_t *>(msg->data) + 4, sizeof(ids));
    std::vector<MediaChrStreamRecord> records = MediaChrGetStreamParam(ids, count);
    if (!Answerable(records)) {
        SendFailure(msg);
        return 0;
    }
    if (SendRecords(msg, "MediaSrvStreamGetChrParamResp", records) != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "MediaChrGetStreamParam resp failed!");
        return -1;
    }
    return 0;
}

int MediaSrvDeviceGetChrParamHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvDeviceGetChrParamHandler";
    // This request needs no parameters, so neither data nor dataLen is examined after the id
    // check.
    if (!MediaSrvCheckMsgData(msg, CHR_DEVICE_GET_PARAM)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data check failed!");
        if (msg != nullptr) {
            SendFailure(msg);
        }
        return -1;
    }
    std::vector<MediaChrDeviceRecord> records = MediaChrGetDeviceParam();
    if (!Answerable(records)) {
        SendFailure(msg);
        return 0;
    }
    if (SendRecords(msg, "MediaSrvDeviceGetChrParamResp", records) != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "MediaChrGetDeviceParam resp failed!");
        return -1;
    }
    return 0;
}

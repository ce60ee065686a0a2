/*
 * Transmission parameters and flow control: the RTP transport of a stream's channel as JSON,
 * line parameters and log thresholds, local RTP addresses and bit-rate requests.
 */
#include <cstring>
#include <string>

#include "media_client_internal.h"
#include "media_json.h"

namespace {

constexpr uint32_t kWord = sizeof(uint32_t);
constexpr uint32_t kTransReplyLen = kWord + sizeof(VyraMediaTransmissionParam);
constexpr uint32_t kLocalAddressReplyLen = kWord + sizeof(VyraMediaLocalAddress);
constexpr uint32_t kWebFlowBody = 8u;

// A text field of a record: up to its NUL or its end.
std::string FieldText(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

MediaJson AddressObject(const std::string &address, uint16_t port)
{
    MediaJson object;
    object["addressStr"] = MediaJson(address);
    object["port"] = MediaJson(static_cast<unsigned int>(port));
    return object;
}

std::string TransmissionJson(const VyraMediaTransmissionParam &p)
{
    const std::string local = FieldText(p.localAddress, sizeof(p.localAddress));
    const std::string remote = FieldText(p.remoteAddress, sizeof(p.remoteAddress));
    MediaJson root;
    root["maxChannelBandwidth"] = MediaJson(static_cast<unsigned int>(p.maxChannelBandwidth));
    root["userContextId"] = MediaJson(static_cast<unsigned int>(p.userContextId));
    root["localRtp"] = AddressObject(local, p.localRtpPort);
    root["localRtcp"] = AddressObject(local, p.localRtcpPort);
    root["payload"] = MediaJson(static_cast<unsigned int>(p.payload));
    root["remoteRtp"] = AddressObject(remote, p.remoteRtpPort);
    root["remoteRtcp"] = AddressObject(remote, p.remoteRtcpPort);
    root["recvMode"] = MediaJson(static_cast<int>(p.recvMode));
    root["isAutoRemoteAddress"] = MediaJson(p.isAutoRemoteAddress != 0u);
    return root.ToStyledString();
}

std::string FeatureJson(const VyraMediaTransmissionFeature &f)
{
    MediaJson root;
    switch (f.type) {
        case 0:
            root["extendRtpHeaderId"] = MediaJson(static_cast<unsigned int>(f.u.extendRtpHeaderId));
            break;
        case 1:
            root["antiLossType"] = MediaJson(static_cast<int>(f.u.antiLoss.antiLossType));
            root["antiLossDuration"] = MediaJson(static_cast<int>(f.u.antiLoss.antiLossDuration));
            break;
        case 2: {
            const VyraMediaMultiplexFeature &m = f.u.multiplex;
            root["rtpMultiplexLen"] = MediaJson(static_cast<unsigned int>(m.rtpMultiplexLen));
            root["rtpMultiplexId"] = MediaJson(static_cast<unsigned long long>(m.rtpMultiplexId));
            root["rtcpTxMultiplexLen"] = MediaJson(static_cast<unsigned int>(m.rtcpTxMultiplexLen));
            root["rtcpTxMultiplexId"] = MediaJson(static_cast<unsigned long long>(m.rtcpTxMultiplexId));
            root["rtcpRxMultiplexLen"] = MediaJson(static_cast<unsigned int>(m.rtcpRxMultiplexLen));
            root["rtcpRxMultiplexId"] = MediaJson(static_cast<unsigned long long>(m.rtcpRxMultiplexId));
            break;
        }
        case 3:
            root["iKarstType"] = MediaJson(static_cast<int>(f.u.iKarstType));
            break;
        case 4:
            root["DtmfPayload"] = MediaJson(static_cast<unsigned int>(f.u.dtmfPayload));
            break;
        case 5: {
            const VyraMediaH460KeepAlive &k = f.u.keepAlive;
            MediaJson keep;
            keep["pt"] = MediaJson(static_cast<unsigned int>(k.pt));
            keep["interval"] = MediaJson(static_cast<unsigned int>(k.interval));
            keep["multiplexingId"] = MediaJson(static_cast<unsigned int>(k.multiplexingId));
            keep["addr"] = MediaJson(FieldText(k.addr, sizeof(k.addr)));
            keep["port"] = MediaJson(static_cast<unsigned int>(k.port));
            root["H460keepAlive"] = keep;
            break;
        }
        default:
            break;
    }
    std::string text = root.ToStyledString();
    // A feature without members still goes out, as an empty object.
    return text.empty() ? std::string("{}\n") : text;
}

int SetChannelParam(uint32_t streamId, const std::string &text)
{
    int ret = VyraMediaStreamSetParam(streamId, VYRA_MEDIA_PARAM_CHANNEL, text.c_str());
    if (ret != 0) {
        MEDIA_CLI_ERR("SetParam [%#x] failed. ret:%d.", VYRA_MEDIA_PARAM_CHANNEL, ret);
    }
    return ret;
}

// A posted request of a fixed body: 0, or -1 when it cannot be sent.
int PostFixed(uint32_t id, const void *body, uint32_t len)
{
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(id, body, len, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", id, busCode);
    }
    return sent == MediaCliSend::kSent ? 0 : -1;
}

// A synchronous request whose reply's first word is the result: -1 without it.
int FirstWordRequest(uint32_t id, const void *body, uint32_t len)
{
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, len, reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", id, busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return -1;
    }
    if (!reply.HasData() || reply.Length() < kWord) {
        MEDIA_CLI_ERR("respMsg->data is nullptr!");
        return -1;
    }
    return static_cast<int32_t>(reply.Word(0u));
}

}  // namespace

extern "C" int VyraMediaSetTransmissionParam(uint32_t streamId, const VyraMediaTransmissionParam *param)
{
    MEDIA_CLI_NOTE();
    if (param == nullptr) {
        MEDIA_CLI_ERR("param is null ptr.");
        return MEDIA_ERR_INVALID_PARAM;
    }
    if (streamId == VYRA_MEDIA_INVALID_STREAM) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    return SetChannelParam(streamId, TransmissionJson(*param));
}

extern "C" int VyraMediaSetTransmissionFeatures(uint32_t streamId, const VyraMediaTransmissionFeature *feature)
{
    MEDIA_CLI_NOTE();
    if (feature == nullptr) {
        MEDIA_CLI_ERR("feature is null ptr.");
        return MEDIA_ERR_INVALID_PARAM;
    }
    if (streamId == VYRA_MEDIA_INVALID_STREAM) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    return SetChannelParam(streamId, FeatureJson(*feature));
}

extern "C" int VyraMediaGetTransmissionParam(uint32_t streamId, VyraMediaTransmissionParam *param)
{
    MEDIA_CLI_NOTE();
    if (param == nullptr) {
        MEDIA_CLI_ERR("VyraMediaTransmissionParam param is null!");
        return -1;
    }
    if (streamId == VYRA_MEDIA_INVALID_STREAM) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint8_t body[kTransReplyLen];
    std::memcpy(body, &streamId, kWord);
    std::memcpy(body + kWord, param, sizeof(*param));
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(GET_TRANS_PARAM, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(GET_TRANS_PARAM), busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return -1;
    }
    if (!reply.HasResponse()) {
        MEDIA_CLI_ERR("respMsg is nullptr!");
        return -1;
    }
    if (!reply.HasData() || reply.Length() < kTransReplyLen) {
        MEDIA_CLI_ERR("respMsg->data is nullptr!");
        return -1;
    }
    int32_t result = static_cast<int32_t>(reply.Word(0u));
    if (result == 0) {
        std::memcpy(param, reply.Data() + kWord, sizeof(*param));
    }
    return result;
}

extern "C" int VyraMediaSetTransmissionLineParam(uint32_t userId, const VyraMediaLineInfo *line)
{
    MEDIA_CLI_NOTE();
    if (line == nullptr) {
        MEDIA_CLI_ERR("lineInfo param is null!");
        return -1;
    }
    uint8_t body[12] = {0};
    std::memcpy(body, &userId, kWord);
    std::memcpy(body + 4, &line->value, kWord);
    body[8] = line->byte0;
    body[9] = line->byte1;
    body[10] = line->byte2;
    return PostFixed(SET_LINE_PARAM, body, sizeof(body));
}

extern "C" int VyraMediaSetLineLogThreshold(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    MEDIA_CLI_NOTE();
    const uint32_t body[4] = {a, b, c, d};
    return PostFixed(SET_LOG_PRINT_TH, body, sizeof(body));
}

extern "C" int VyraMediaRequestLocalAddress(const VyraMediaLocalAddress *request, VyraMediaLocalAddress *answer)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || answer == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return MEDIA_ERR_NO_MEMORY;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(REQ_LOCAL_ADDRESS, request, sizeof(*request), reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(REQ_LOCAL_ADDRESS), busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return -1;
    }
    if (!reply.HasData() || reply.Length() != kLocalAddressReplyLen) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Length(), kLocalAddressReplyLen);
        return -1;
    }
    int32_t result = static_cast<int32_t>(reply.Word(0u));
    if (result == 0) {
        std::memcpy(answer, reply.Data() + kWord, sizeof(*answer));
    }
    return result;
}

extern "C" int VyraMediaFreeLocalAddress(const VyraMediaLocalAddress *address)
{
    MEDIA_CLI_NOTE();
    if (address == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return MEDIA_ERR_NO_MEMORY;
    }
    return FirstWordRequest(FREE_LOCAL_ADDRESS, address, sizeof(*address));
}

extern "C" int VyraMediaRequestFlowByWebServer(const void *request)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return MEDIA_ERR_NO_MEMORY;
    }
    uint8_t body[kWebFlowBody];
    std::memcpy(body, request, sizeof(body));
    return FirstWordRequest(DISPATCH_MIDSCREEN_FLOW_CONTROL, body, sizeof(body));
}

extern "C" int VyraMediaRequestFlowControl(uint32_t streamId, uint32_t bitrate)
{
    MEDIA_CLI_NOTE();
    MediaJson root;
    root["cmd"] = MediaJson("flowControlReq");
    root["param"]["bitrate"] = MediaJson(static_cast<unsigned int>(bitrate));
    return VyraMediaStreamControl(streamId, root.ToStyledString().c_str());
}

extern "C" int VyraMediaRequestMultiFlowControl(uint32_t count, const VyraMediaFlowControlEntry *entries)
{
    MEDIA_CLI_NOTE();
    if (count == 0u || count > VYRA_MEDIA_MAX_FLOW_ENTRIES || entries == nullptr) {
        MEDIA_CLI_ERR("num %u wrong or params is nullptr.", count);
        return -1;
    }
    MediaJson root;
    root["cmd"] = MediaJson("multiFlowControlReq");
    MediaJson &list = root["param"];
    for (uint32_t i = 0u; i < count; ++i) {
        MediaJson entry;
        entry["streamId"] = MediaJson(static_cast<unsigned int>(entries[i].streamId));
        entry["bitrate"] = MediaJson(static_cast<unsigned int>(entries[i].bitrate));
        (void)list.Append(entry);
    }
    return VyraMediaStreamControl(entries[0].streamId, root.ToStyledString().c_str());
}

extern "C" int VyraMediaMsgDispatch(const void *data, uint32_t length)
{
    MEDIA_CLI_NOTE();
    uint64_t size = static_cast<uint64_t>(length) + kWord;
    if (data == nullptr && length != 0u) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", length);
        return -1;
    }
    if (size > VYRA_MEDIA_MAX_BODY) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", length);
        return -1;
    }
    auto *body = static_cast<uint8_t *>(MEDIA_CLI_ALLOC_BODY(static_cast<size_t>(size)));
    if (body == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return -1;
    }
    std::memcpy(body, &length, kWord);
    if (length != 0u) {
        std::memcpy(body + kWord, data, length);
    }
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(DISPATCH_MSG, body, static_cast<uint32_t>(size), busCode);
    MEDIA_CLI_FREE_BODY(body);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(DISPATCH_MSG), busCode);
        return -1;
    }
    return 0;
}

extern "C" int VyraMediaRequestFreeLocalAddress(void)
{
    MEDIA_CLI_NOTE();
    return MEDIA_ERR_NOT_SUPPORTED;
}

extern "C" int VyraMediaGetRealTransmissionInfo(void)
{
    MEDIA_CLI_NOTE();
    return MEDIA_ERR_NOT_SUPPORTED;
}

extern "C" void VyraMediaRequestKeyFrame(void)
{
    MEDIA_CLI_NOTE();
}

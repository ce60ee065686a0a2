// The codec and channel requests of the server task: the codec capabilities of the video and
// audio codecs, and the line, log-threshold, transmission-address, dispatch, local-address and
// flow-control requests of a stream's channel.
#include <algorithm>
#include <cstring>
#include <vector>

#include "audio_codec_interface.h"
#include "media_json.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "video_codec_interface.h"

namespace {
// Each handler checks the message id through MediaSrvCheckMsgData, then the payload, reads 32-bit
// words at fixed offsets and passes them to a channel or codec function. The line, log-threshold
// and dispatch handlers send no reply themselves and report only through their return value. The
// transmission, local-address and flow-control handlers reply even to a refused request, provided
// msg is not null, while the codec handlers reply once the id check has passed. Two shared
// helpers, CodecInfoHandler and LocalAddressHandler, hold the flow for paired requests and take
// the differing step as a function pointer.
const char *const kMsgFile = "media_server_msg";
const char *const kUserFile = "MediaServerUserMsg";

// Two words and three single bytes use offsets 0 to 10. The twelfth byte is not read, but it must
// be present because the length is compared for equality.
constexpr uint32_t kLineParamLen = 12;
constexpr uint32_t kLogThresholdLen = 16;
// Request and answer share this size: the leading word carries the first argument on the way in
// and the result on the way out, with the record behind it.
constexpr uint32_t kTransRequestLen = 4 + kTransRecordLen;
constexpr uint32_t kLocalAddressRequestLen = 4 + kLocalAddressRecordLen;
// The answer is four bytes longer than the request: result at 0, zeros at 4 to 7, record at 8,
// whereas the request has its record at 4.
constexpr uint32_t kLocalAddressAnswerLen = 8 + kLocalAddressRecordLen;
constexpr uint32_t kMidFlowLen = 8;

uint32_t U32(const uint8_t *bytes, uint32_t offset)
{
    return MediaReadU32(bytes, offset);
}

uint32_t AnswerInt(TagMsgBlock *msg, int32_t value)
{
    return OsMsgSynSendResp(msg, &value, sizeof(value));
}

// Sends the styled JSON text if the answer is an array, otherwise a single zero byte, so the
// requester gets a reply either way. The flag sent tells which of the two was chosen, not whether
// the send worked; that is the return value.
uint32_t SendAnswer(TagMsgBlock *msg, const MediaJson &answer, bool &sent)
{
    if (answer.IsArray()) {
        std::string text = answer.ToStyledString();
        sent = true;
        // The extra byte carries the terminating zero, so the receiver can read the payload as a C
        // string.
        return OsMsgSynSendResp(msg, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    }
    const char nul = '\0';
    sent = false;
    return OsMsgSynSendResp(msg, &nul, 1);
}

// Returns 0 only if the send succeeded and it carried JSON. The single-byte reply gives -1 even
// when it was delivered.
int CodecInfoResp(const char *function, TagMsgBlock *msg, const MediaJson &answer)
{
    bool answered = false;
    uint32_t ret = SendAnswer(msg, answer, answered);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, function, kMsgFile, "OsMsgSynSendResp err[%#x]", ret);
        return -1;
    }
    return answered ? 0 : -1;
}

using CodecInfoFn = int (*)(uint32_t, MediaJson &);
using CodecRespFn = int (*)(TagMsgBlock *, const MediaJson &);

// Asks info about the two codec types in the order first, second, which is also the order of the
// array elements, and hands the collected answer to resp.
int CodecInfoHandler(TagMsgBlock *msg, uint32_t id, const char *function, const char *what, CodecInfoFn info,
                     uint32_t first, uint32_t second, CodecRespFn resp)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(ERROR, function, kMsgFile, "%s codec info msg check failed!", what);
        return -1;
    }
    // The request text is only validated; nothing in it selects a codec. Invalid text is answered
    // with one zero byte and counts as handled, hence the 0 below.
    if (!MediaCheckValidString(static_cast<const char *>(msg->data), msg->dataLen)) {
        MEDIA_SRV_LOG(ERROR, function, kMsgFile, "msg json data error.");
        const char nul = '\0';
        (void)OsMsgSynSendResp(msg, &nul, 1);
        return 0;
    }
    MediaJson answer;
    for (uint32_t type : {first, second}) {
        MediaJson object;
        // A type whose query fails is left out instead of failing the request, so if only the
        // second succeeds the array has one element.
        if (info(type, object) == 0) {
            answer.Append(object);
        }
    }
    int ret = resp(msg, answer);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kMsgFile, "%s codec info resp failed:%#x!", what, static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}
} // namespace

int MediaVideoSrvCodecInfoResp(TagMsgBlock *msg, const MediaJson &answer)
{
    return CodecInfoResp("MediaVideoSrvCodecInfoResp", msg, answer);
}

int MediaAudioSrvCodecInfoResp(TagMsgBlock *msg, const MediaJson &answer)
{
    return CodecInfoResp("MediaAudioSrvCodecInfoResp", msg, answer);
}

int MediaSrvVideoCodecInfoHandler(TagMsgBlock *msg)
{
    return CodecInfoHandler(msg, VIDEO_CODEC_INFO, "MediaSrvVideoCodecInfoHandler", "video", MediaVideoCodecInfo,
                            kMediaVideoEnc, kMediaVideoDec, MediaVideoSrvCodecInfoResp);
}

// The decoder is listed before the encoder here, the reverse of the video request, so the position
// of an element does not mean the same in both answers.
int MediaSrvAudioCodecInfoHandler(TagMsgBlock *msg)
{
    return CodecInfoHandler(msg, AUDIO_CODEC_INFO, "MediaSrvAudioCodecInfoHandler", "audio", MediaAudioCodecInfo,
                            kMediaAudioDec, kMediaAudioEnc, MediaAudioSrvCodecInfoResp);
}

int MediaSrvSetLineParamHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, SET_LINE_PARAM)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetLineParamHandler", kUserFile, "msg data check failed!");
        return -1;
    }
    // msg is dereferenced right after the id check, so the handler relies on that check refusing a
    // null msg. The exact length also keeps the fixed offsets below in range.
    if (msg->data == nullptr || msg->dataLen != kLineParamLen) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetLineParamHandler", kUserFile, "msg data is nullptr or dataLen[%u] error",
                      msg->dataLen);
        return -1;
    }
    const auto *data = static_cast<const uint8_t *>(msg->data);
    int ret = MediaChannelSetLineParam(U32(data, 0), U32(data, 4), data[8], data[9], data[10]);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetLineParamHandler", kUserFile, "call func failed, ret:%#x!",
                      static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

int MediaSrvSetLogPrintThHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, SET_LOG_PRINT_TH)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetLogPrintThHandler", kUserFile, "msg data check failed!");
        return -1;
    }
    if (msg->data == nullptr || msg->dataLen != kLogThresholdLen) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetLogPrintThHandler", kUserFile, "msg data is nullptr or dataLen[%u] error",
                      msg->dataLen);
        return -1;
    }
    const auto *data = static_cast<const uint8_t *>(msg->data);
    // The four words fill the 16 bytes exactly and are passed on in payload order.
    int ret = MediaChannelSetLogPrintThreshold(U32(data, 0), U32(data, 4), U32(data, 8), U32(data, 12));
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetLogPrintThHandler", kUserFile, "call func failed, ret:%#x!",
                      static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

// All outcomes meet in one reply of fixed size: result starts at -1 and only a successful query
// sets it to 0.
int MediaSrvGetTransimissionParamHandler(TagMsgBlock *msg)
{
    std::vector<uint8_t> answer(kTransRequestLen, 0);
    int32_t result = -1;
    if (!MediaSrvCheckMsgData(msg, GET_TRANS_PARAM)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvGetTransimissionParamHandler", kUserFile, "msg data check failed!");
    } else if (msg->data == nullptr || msg->dataLen != kTransRequestLen) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvGetTransimissionParamHandler", kUserFile,
                      "msg data is nullptr or dataLen[%u] error", msg->dataLen);
    } else {
        // The channel function writes straight into the answer behind the leading word, where
        // there is room for kTransRecordLen bytes.
        int ret = MediaChannelGetTransmissionParam(U32(static_cast<const uint8_t *>(msg->data), 0), answer.data() + 4);
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaSrvGetTransimissionParamHandler", kUserFile, "call func failed, ret:%#x!",
                          static_cast<unsigned>(ret));
            // Clears whatever a failed query may have written, so that a failure carries only -1
            // and zeros.
            std::fill(answer.begin(), answer.end(), 0);
        } else {
            result = 0;
        }
    }
    // The result must be written after the branches, because the fill above would erase it.
    std::memcpy(answer.data(), &result, sizeof(result));
    if (msg == nullptr) {
        return -1;
    }
    uint32_t sent = OsMsgSynSendResp(msg, answer.data(), kTransRequestLen);
    // After a successful query the status of the send becomes the return value; after a failed one
    // it is -1 however the send went.
    return result == 0 ? static_cast<int>(sent) : -1;
}

int MediaDispatchMsgHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, DISPATCH_MSG)) {
        MEDIA_SRV_LOG(ERROR, "MediaDispatchMsgHandler", kUserFile, "msg data check failed!");
        return -1;
    }
    if (msg->data == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDispatchMsgHandler", kUserFile, "msg data is nullptr");
        return -1;
    }
    // The length word itself must be there before the length it gives is compared.
    const auto *data = static_cast<const uint8_t *>(msg->data);
    // A 20-byte message admits a length of up to 16, and a shorter length is accepted with the
    // rest ignored. Subtracting 4 from dataLen, instead of adding 4 to the given length, keeps a
    // length such as 0xFFFFFFFF from wrapping around and passing.
    if (msg->dataLen < 4 || U32(data, 0) > msg->dataLen - 4) {
        MEDIA_SRV_LOG(ERROR, "MediaDispatchMsgHandler", kUserFile, "msg dataLen[%u] error", msg->dataLen);
        return -1;
    }
    // The text is not checked for a terminating zero, so its length goes along with the pointer.
    int ret = MediaDispatchMsg(reinterpret_cast<const char *>(data + 4), U32(data, 0));
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDispatchMsgHandler", kUserFile, "call func failed, ret:%#x!",
                      static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

namespace {
using LocalAddressFn = int (*)(const uint8_t *in, uint8_t *out);

// Runs fn on the record of the request and replies with the same number of bytes in every case.
// answerRecord decides whether the record that fn filled is copied into the reply.
int LocalAddressHandler(TagMsgBlock *msg, uint32_t id, const char *function, const char *failure, LocalAddressFn fn,
                        bool answerRecord)
{
    uint8_t answer[kLocalAddressAnswerLen] = {};
    int32_t result = -1;
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(ERROR, function, kUserFile, "msg data check failed!");
    } else if (msg->data == nullptr || msg->dataLen != kLocalAddressRequestLen) {
        MEDIA_SRV_LOG(ERROR, function, kUserFile, "msg dataLen[%u] error", msg->dataLen);
    } else {
        // A separate buffer keeps anything a failing fn has written out of the reply.
        uint8_t granted[kLocalAddressRecordLen] = {};
        int ret = fn(static_cast<const uint8_t *>(msg->data) + 4, granted);
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, function, kUserFile, "%s", failure);
        } else {
            result = 0;
            if (answerRecord) {
                std::memcpy(answer + 8, granted, sizeof(granted));
            }
        }
    }
    std::memcpy(answer, &result, sizeof(result));
    if (msg == nullptr) {
        return -1;
    }
    (void)OsMsgSynSendResp(msg, answer, sizeof(answer));
    // The status of the send is dropped, unlike in the transmission request; the caller learns
    // only whether fn succeeded.
    return result;
}

int RequestAddress(const uint8_t *in, uint8_t *out)
{
    return MediaChannelRequestLocalAddress(in, out);
}

// Adapts the one-argument free call to LocalAddressFn. It leaves the output untouched, so its
// handler passes false for answerRecord.
int FreeAddress(const uint8_t *in, uint8_t *)
{
    return MediaChannelFreeLocalAddress(in);
}
} // namespace

int MediaSrvRequestLocalAddress(TagMsgBlock *msg)
{
    return LocalAddressHandler(msg, REQ_LOCAL_ADDRESS, "MediaSrvRequestLocalAddress",
                               "MediaChannelRequestLocalAddress resp failed!", RequestAddress, true);
}

int MediaSrvFreeLocalAddress(TagMsgBlock *msg)
{
    return LocalAddressHandler(msg, FREE_LOCAL_ADDRESS, "MediaSrvFreeLocalAddress",
                               "MediaChannelFreeLocalAddress resp failed!", FreeAddress, false);
}

int MediaSrvDispatchMidFlowControl(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, DISPATCH_MIDSCREEN_FLOW_CONTROL)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvDispatchMidFlowControl", kUserFile, "msg data check failed!");
        // A null msg also ends up in this branch, and there is then nothing to reply to.
        if (msg != nullptr) {
            (void)AnswerInt(msg, -1);
        }
        return -1;
    }
    if (msg->data == nullptr || msg->dataLen != kMidFlowLen) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvDispatchMidFlowControl", kUserFile, "msg dataLen[%u] error", msg->dataLen);
        (void)AnswerInt(msg, -1);
        return -1;
    }
    const auto *data = static_cast<const uint8_t *>(msg->data);
    // No result is taken from this call, so the 0 answered next means that the request was well
    // formed and passed on.
    MediaChannelTripleScreenMidFlowControl(U32(data, 0), U32(data, 4));
    (void)AnswerInt(msg, 0);
    return 0;
}

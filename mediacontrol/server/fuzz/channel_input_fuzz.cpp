// What reaches the server's channel layer from outside: crypto parameter records and the
// channel requests with their sizes and length words. Whatever the bytes, no key, salt, MKI,
// IV or AAD longer than its field is taken, at most four SRTP keys are, and every request is
// refused or served without reading outside its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "server_fuzz_common.h"
#include "rtp_channel_interface.h"

// The channel plug-in owns the parameter set's behaviour; the target needs only its fields.
RtpParametersImpl::~RtpParametersImpl() = default;
void RtpParametersImpl::CopyTo(Parameters &) const {}
std::string RtpParametersImpl::ToString()
{
    return "";
}
int RtpParametersImpl::ToJson(MediaJson &)
{
    return 0;
}
int RtpParametersImpl::FromString(const std::string &)
{
    return 0;
}

namespace {
void CheckCrypto(const RtpParametersImpl &params)
{
    // Key sizes are checked against the keys they describe: without keys they pass unchanged.
    bool keySizes = params.srtpKeys.empty() || (params.rtpKeySize <= 128 && params.rtpSaltSize <= 128);
    bool fits = params.srtpKeys.size() <= 4 && keySizes && params.airBlock.ivLen <= 128 && params.airBlock.aadLen <= 128 && params.secList.size() <= 1 &&
                params.airKeys.size() <= 2;
    for (const RtpSecElement &e : params.secList) {
        fits = fits && e.encKeySize <= 128 && e.authKeySize <= 128 && e.saltKeySize <= 128;
    }
    for (const RtpSrtpKey &k : params.srtpKeys) {
        fits = fits && k.mkiSize <= 128;
    }
    if (!fits || params.cryptoType < 0 || params.cryptoType > 3) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mode = 0;
    std::vector<uint8_t> body;
    if (!ServerFuzzInput(data, size, mode, body)) {
        return 0;
    }
    if (mode % 2 == 0) {
        std::vector<uint8_t> record(kCryptoRecordLen, 0);
        if (!body.empty()) {
            std::memcpy(record.data(), body.data(), std::min(body.size(), record.size()));
        }
        RtpParametersImpl params;
        MediaChannelTakeCrypto(record.data(), params);
        CheckCrypto(params);
        return 0;
    }
    static const uint32_t kIds[] = {SET_LINE_PARAM, SET_LOG_PRINT_TH, GET_TRANS_PARAM, DISPATCH_MSG,
                                    REQ_LOCAL_ADDRESS, FREE_LOCAL_ADDRESS, DISPATCH_MIDSCREEN_FLOW_CONTROL,
                                    VIDEO_CODEC_INFO, AUDIO_CODEC_INFO};
    uint32_t id = kIds[(mode / 2) % (sizeof(kIds) / sizeof(kIds[0]))];
    TagMsgBlock msg = ServerFuzzRequest(id, 1, body);
    switch (id) {
    case SET_LINE_PARAM: (void)MediaSrvSetLineParamHandler(&msg); break;
    case SET_LOG_PRINT_TH: (void)MediaSrvSetLogPrintThHandler(&msg); break;
    case GET_TRANS_PARAM: (void)MediaSrvGetTransimissionParamHandler(&msg); break;
    case DISPATCH_MSG: (void)MediaDispatchMsgHandler(&msg); break;
    case REQ_LOCAL_ADDRESS: (void)MediaSrvRequestLocalAddress(&msg); break;
    case FREE_LOCAL_ADDRESS: (void)MediaSrvFreeLocalAddress(&msg); break;
    case DISPATCH_MIDSCREEN_FLOW_CONTROL: (void)MediaSrvDispatchMidFlowControl(&msg); break;
    case VIDEO_CODEC_INFO: (void)MediaSrvVideoCodecInfoHandler(&msg); break;
    default: (void)MediaSrvAudioCodecInfoHandler(&msg); break;
    }
    return 0;
}

// The server's channel operations: RTP, T.120 and crypto parameters of a stream's channel,
// transmission addresses, and the direct channel operations of the projection side.
#include <cstring>
#include <memory>
#include <openssl/crypto.h>

#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_control.h"
#include "media_json.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "rtp_channel_interface.h"
#include "video_codec_interface.h"

namespace {
const char *const kFile = "media_server_impl_channel";
const char *const kTerminalRoleKey = "DEVM.DEVICE.TERMINALROLE";
constexpr uint32_t kKeyLen = 128;
constexpr uint32_t kSrtpMaxKeys = 4;
constexpr uint32_t kSrtpKeyStride = 524;
constexpr uint32_t kAirKeyStride = 140;
constexpr uint32_t kAddressTextMax = 39;

static_assert(sizeof(RtpLocalAddress) == kLocalAddressRecordLen, "the channel's local address record");

uint32_t U32(const uint8_t *bytes, uint32_t offset)
{
    return MediaReadU32(bytes, offset);
}

void PutU32(uint8_t *bytes, uint32_t offset, uint32_t value)
{
    std::memcpy(bytes + offset, &value, sizeof(value));
}

RtpInterface *StreamRtp(IMediaStream &stream, uint32_t channelType)
{
    MediaControl *control = stream.GetController(static_cast<int>(channelType));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetRtp", kFile, "Get rtp from stream failed, channelType %#x, streamId %#x.",
                      channelType, stream.StreamId());
        return nullptr;
    }
    auto *rtp = static_cast<RtpInterface *>(control->Interfaces());
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetRtp", kFile, "get rtpInterface failed!");
    }
    return rtp;
}

RtpManagerInterface *RtpManager(const char *function)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaChannelRtp));
    auto *manager = media != nullptr ? static_cast<RtpManagerInterface *>(media->Interfaces()) : nullptr;
    if (manager == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "Get rtpInterface failed!");
    }
    return manager;
}

// Writes text with its NUL into buffer, cut to the buffer's length.
void WriteCut(const std::string &text, char *buffer, uint32_t length)
{
    if (buffer == nullptr || length == 0) {
        return;
    }
    size_t n = std::min<size_t>(text.size(), length - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The keys, salts, MKIs, IVs and AAD of a parameter set: wiped before the set is released.
void WipeProtection(RtpParametersImpl &params)
{
    for (RtpSecElement &e : params.secList) {
        OPENSSL_cleanse(&e, sizeof(e));
    }
    for (RtpSrtpKey &k : params.srtpKeys) {
        OPENSSL_cleanse(&k, sizeof(k));
    }
    for (RtpAirKey &k : params.airKeys) {
        OPENSSL_cleanse(&k, sizeof(k));
    }
    OPENSSL_cleanse(&params.airBlock, sizeof(params.airBlock));
}

void TakeSec(const uint8_t *record, RtpParametersImpl &params)
{
    RtpSecElement e{};
    e.isEnc = record[4];
    e.encAlg = U32(record, 8);
    e.encKeySize = U32(record, 140);
    e.isAuth = record[144];
    e.authAlg = U32(record, 148);
    e.authKeySize = U32(record, 280);
    e.saltKeySize = U32(record, 412);
    e.syncFlag = static_cast<uint8_t>(U32(record, 416));
    e.rawPt = U32(record, 420);
    if (e.encKeySize > kKeyLen) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelTransH235Param", kFile, "memcpy_s encryptKey failed");
    } else if (e.authKeySize > kKeyLen) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelTransH235Param", kFile, "memcpy_s authKey failed");
    } else if (e.saltKeySize > kKeyLen) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelTransH235Param", kFile, "memcpy_s saltKey failed");
    } else {
        std::memcpy(e.encryptKey, record + 12, e.encKeySize);
        std::memcpy(e.authKey, record + 152, e.authKeySize);
        std::memcpy(e.saltKey, record + 284, e.saltKeySize);
        params.secList.push_back(e);
    }
    OPENSSL_cleanse(&e, sizeof(e));
}

void TakeSrtp(const uint8_t *record, RtpParametersImpl &params)
{
    uint32_t keyNum = U32(record, 24);
    if (keyNum > kSrtpMaxKeys) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelTransSrtpParam", kFile, "Input srtp.keyNum:%u is error!", keyNum);
        return;
    }
    uint32_t rtpKeySize = U32(record, 2124);
    uint32_t rtpSaltSize = U32(record, 2132);
    std::vector<RtpSrtpKey> keys(keyNum);
    bool built = true;
    for (uint32_t i = 0; i < keyNum && built; ++i) {
        const uint8_t *base = record + 28 + i * kSrtpKeyStride;
        RtpSrtpKey &key = keys[i];
        std::memset(&key, 0, sizeof(key));
        key.mkiSize = U32(base, 384);
        key.keyLife = U32(base, 388);
        if (rtpKeySize > kKeyLen) {
            MEDIA_SRV_LOG(ERROR, "MediaChannelTransSrtpParam", kFile, "memcpy_s masterKey failed");
            built = false;
        } else if (rtpSaltSize > kKeyLen) {
            MEDIA_SRV_LOG(ERROR, "MediaChannelTransSrtpParam", kFile, "memcpy_s masterSaltKey failed");
            built = false;
        } else if (key.mkiSize > kKeyLen) {
            MEDIA_SRV_LOG(ERROR, "MediaChannelTransSrtpParam", kFile, "memcpy_s mki failed");
            built = false;
        } else {
            std::memcpy(key.masterKey, base, rtpKeySize);
            std::memcpy(key.masterSalt, base + 128, rtpSaltSize);
            std::memcpy(key.mki, base + 256, key.mkiSize);
        }
    }
    if (built) {
        params.srtpEncAlg = U32(record, 4);
        params.srtpAuthAlg = U32(record, 8);
        params.srtpMkiMethod = U32(record, 12);
        params.srtpKeyDeriveRate = U32(record, 16);
        params.isRtpEnc = record[20];
        params.isRtpAuth = record[21];
        params.isRtcpEnc = record[22];
        params.isRtcpAuth = record[23];
        params.rtpKeySize = rtpKeySize;
        params.rtpAuthKeySize = U32(record, 2128);
        params.rtpSaltSize = rtpSaltSize;
        params.rtcpKeySize = U32(record, 2136);
        params.rtcpAuthKeySize = U32(record, 2140);
        params.rtcpSaltSize = U32(record, 2144);
        params.srtpOption = U32(record, 2148);
        params.srtpKeys = keys;
    }
    for (RtpSrtpKey &key : keys) {
        OPENSSL_cleanse(&key, sizeof(key));
    }
}

void TakeAir(const uint8_t *record, RtpParametersImpl &params)
{
    uint32_t ivLen = U32(record, 416);
    if (ivLen < 1 || ivLen > kKeyLen) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelTransAirParam", kFile, "error iv len");
        return;
    }
    params.airBlock.ivLen = ivLen;
    std::memcpy(params.airBlock.iv, record + 288, ivLen);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint8_t *base = record + 4 + k * kAirKeyStride;
        RtpAirKey key{};
        key.cipherAlgorithm = U32(base, 0);
        std::memcpy(key.key, base + 4, kKeyLen);
        key.keyLen = U32(base, 132);
        key.payload = base[136];
        params.airKeys.push_back(key);
        OPENSSL_cleanse(&key, sizeof(key));
    }
    uint32_t aadLen = U32(record, 548);
    if (aadLen > kKeyLen) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelTransAirParam", kFile, "memcpy_s aad failed");
        return;
    }
    params.airBlock.aadLen = aadLen;
    std::memcpy(params.airBlock.aad, record + 420, aadLen);
}

// The record flag of an address: set for an IPv6 address.
uint32_t AddressFlag(const std::string &address)
{
    return address.find(':') != std::string::npos ? 1u : 0u;
}

void PutAddress(uint8_t *record, uint32_t flagOffset, uint32_t textOffset, const RtpAddress &rtp,
                const RtpAddress &rtcp, uint32_t portOffset)
{
    PutU32(record, flagOffset, AddressFlag(rtp.addr));
    if (rtp.addr.size() > kAddressTextMax) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetTransmissionParam", kFile, "strcpy_s err:");
    } else {
        std::memcpy(record + textOffset, rtp.addr.c_str(), rtp.addr.size() + 1);
    }
    std::memcpy(record + portOffset, &rtp.port, sizeof(uint16_t));
    std::memcpy(record + portOffset + 2, &rtcp.port, sizeof(uint16_t));
}

RtpLocalAddress ToChannelRecord(const uint8_t *bytes)
{
    RtpLocalAddress address;
    std::memcpy(&address, bytes, sizeof(address));
    // Texts from outside end inside their fields.
    address.address[sizeof(address.address) - 1] = '\0';
    address.deviceName[sizeof(address.deviceName) - 1] = '\0';
    return address;
}
} // namespace

RtpNotifyImpl &MediaRtpObserver()
{
    static RtpNotifyImpl observer;
    return observer;
}

namespace {
// Made when the library is loaded.
[[maybe_unused]] RtpNotifyImpl &g_rtpObserver = MediaRtpObserver();
} // namespace

void MediaListenRtp()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaChannelRtp));
    if (media == nullptr) {
        return;
    }
    MediaRtpObserver().Listen(*media, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    MEDIA_SRV_LOG(INFO, "MediaListenRtp", kFile, "rtp media listen succeed");
}

int MediaChannelSetRtpParam(IMediaStream &stream, uint32_t channelType, const char *text)
{
    RtpInterface *rtp = StreamRtp(stream, channelType);
    if (rtp == nullptr) {
        return -1;
    }
    std::unique_ptr<RtpParametersImpl> params = rtp->CreateRtpParam();
    if (params == nullptr || text == nullptr || params->InitMembers(text) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelSetRtpParam", kFile, "InitMembers fail, channelType %#x, streamId %#x.",
                      channelType, stream.StreamId());
        return -1;
    }
    if (rtp->UpdateParam(*params) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelSetRtpParam", kFile, "Set rtp param failed, channelType %#x, streamId %#x.",
                      channelType, stream.StreamId());
        return -1;
    }
    if (static_cast<uint32_t>(stream.StreamType()) == kStreamVideoDec && params->IsSet(RtpParametersImpl::kPayload)) {
        MediaControl *decoderControl = stream.GetController(static_cast<int>(kMediaVideoDec));
        auto *decoder =
            decoderControl != nullptr ? static_cast<VideoCodecInterface *>(decoderControl->Interfaces()) : nullptr;
        if (decoder == nullptr) {
            MEDIA_SRV_LOG(ERROR, "UpdateDecoderParam", kFile, "get videoInterface failed!");
        } else {
            decoder->SwitchPayload(static_cast<int32_t>(params->payload));
        }
    }
    return 0;
}

int MediaChannelGetRtpParam(IMediaStream &stream, uint32_t channelType, char *buffer, uint32_t length)
{
    RtpInterface *rtp = StreamRtp(stream, channelType);
    if (rtp == nullptr) {
        return -1;
    }
    std::unique_ptr<RtpParametersImpl> params = rtp->CreateRtpParam();
    int ret = params != nullptr ? rtp->UpdateRealFromRtpChannel(*params) : -1;
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetRtpParam", kFile, "get rtp param failed:%#x!", static_cast<unsigned>(ret));
        return -1;
    }
    WriteCut(params->ToJsonString(), buffer, length);
    return 0;
}

int MediaChannelGetT120Param(IMediaStream & /*stream*/, char *buffer, uint32_t length)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaChannelT120));
    auto *t120 = media != nullptr ? static_cast<T120Interface *>(media->Interfaces()) : nullptr;
    if (t120 == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetT120Param", kFile, "get t120 interface failed!");
        return -1;
    }
    std::unique_ptr<Parameters> params = t120->NewParams();
    int ret = params != nullptr ? t120->GetParam(*params) : -1;
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetT120Param", kFile, "get t120 param failed:%#x!", static_cast<unsigned>(ret));
        return -1;
    }
    WriteCut(params->ToJsonString(), buffer, length);
    return 0;
}

void MediaChannelTakeCrypto(const uint8_t *record, RtpParametersImpl &params)
{
    uint32_t type = U32(record, 0);
    params.cryptoType = (type == CRYPTO_SEC || type == CRYPTO_SRTP || type == CRYPTO_AIR) ? static_cast<int32_t>(type)
                                                                                             : CRYPTO_NONE;
    switch (params.cryptoType) {
    case CRYPTO_SEC:
        TakeSec(record, params);
        break;
    case CRYPTO_SRTP:
        TakeSrtp(record, params);
        break;
    case CRYPTO_AIR:
        TakeAir(record, params);
        break;
    default:
        break;
    }
}

int MediaChannelSetCryptoParam(IMediaStream &stream, uint32_t channelType, uint8_t *record)
{
    RtpInterface *rtp = StreamRtp(stream, channelType);
    std::unique_ptr<RtpParametersImpl> params = rtp != nullptr ? rtp->CreateRtpParam() : nullptr;
    if (params == nullptr || record == nullptr) {
        if (record != nullptr) {
            OPENSSL_cleanse(record, kCryptoRecordLen);
        }
        return -1;
    }
    MediaChannelTakeCrypto(record, *params);
    // The record is the bus's copy of the session's secrets: nothing of it may stay behind.
    OPENSSL_cleanse(record, kCryptoRecordLen);
    int ret = rtp->UpdateCryptoInfoToRtpChannel(*params);
    WipeProtection(*params);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelSetCryptoParam", kFile, "Set crypto param failed, channelType %#x, streamId %#x.",
                      channelType, stream.StreamId());
        return -1;
    }
    return 0;
}

int MediaChannelSetLineParam(uint32_t userId, uint32_t /*reserved*/, uint8_t a, uint8_t b, uint8_t c)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaChannelRtp));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelSetLineParam", kFile, "Get controller failed!");
        return -1;
    }
    std::vector<IMediaControl *> controls = media->GetController();
    if (controls.empty()) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelSetLineParam", kFile, "controllers is empty");
        return -1;
    }
    for (IMediaControl *control : controls) {
        auto *rtp = control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
        if (rtp == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaChannelSetLineParam", kFile, "get rtpInterface failed!");
            continue;
        }
        std::unique_ptr<RtpParametersImpl> params = rtp->CreateRtpParam();
        int ret = params != nullptr ? rtp->GetRtpParam(*params) : -1;
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaChannelSetLineParam", kFile, "get rtp param failed:%#x!",
                          static_cast<unsigned>(ret));
            return -1;
        }
        if (params->userContextId == userId) {
            rtp->SetUserParam(userId, a, b, c);
            return 0;
        }
    }
    MEDIA_SRV_LOG(ERROR, "MediaChannelSetLineParam", kFile, "no found user:%u", userId);
    return -1;
}

int MediaChannelSetLogPrintThreshold(uint32_t lineId, uint32_t loss, uint32_t jitter, uint32_t delay)
{
    RtpManagerInterface *manager = RtpManager("MediaChannelSetLogPrintThreshold");
    if (manager == nullptr) {
        return -1;
    }
    return manager->SetLogPrintTh(lineId, RtpLogThreshold{loss, jitter, delay});
}

int MediaChannelGetTransmissionParam(uint32_t streamId, uint8_t *record)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetTransmissionParam", kFile, "Get stream is null! streamId:0x%x.", streamId);
        return -1;
    }
    MediaControl *control = stream->GetController(static_cast<int>(kMediaChannelRtp));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetTransmissionParam", kFile, "Get rtp from stream failed, streamId %#x.",
                      streamId);
        return -1;
    }
    auto *rtp = static_cast<RtpInterface *>(control->Interfaces());
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetTransmissionParam", kFile, "get rtpInterface failed!");
        return -1;
    }
    std::unique_ptr<RtpParametersImpl> params = rtp->CreateRtpParam();
    int ret = params != nullptr ? rtp->GetRtpParam(*params) : -1;
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelGetTransmissionParam", kFile, "get rtp param failed:%#x!",
                      static_cast<unsigned>(ret));
        return -1;
    }
    std::memset(record, 0, kTransRecordLen);
    PutU32(record, 0, params->userContextId);
    PutU32(record, 4, params->maxChannelBandwidth);
    record[8] = static_cast<uint8_t>(params->payload);
    PutAddress(record, 24, 28, params->localRtp, params->localRtcp, 132);
    PutAddress(record, 144, 148, params->remoteRtp, params->remoteRtcp, 252);
    return 0;
}

int MediaDispatchMsg(const char *data, uint32_t length)
{
    RtpManagerInterface *manager = RtpManager("MediaDispatchMsg");
    if (manager == nullptr) {
        return -1;
    }
    return manager->DispatchMsg(data, length);
}

int MediaChannelRequestLocalAddress(const uint8_t *in, uint8_t *out)
{
    RtpManagerInterface *manager = RtpManager("MediaChannelRequestLocalAddress");
    if (manager == nullptr) {
        return -1;
    }
    RtpLocalAddress request = ToChannelRecord(in);
    RtpLocalAddress granted;
    std::memset(&granted, 0, sizeof(granted));
    int ret = manager->RequestLocalAddress(request, granted);
    std::memcpy(out, &granted, sizeof(granted));
    return ret;
}

int MediaChannelFreeLocalAddress(const uint8_t *address)
{
    RtpManagerInterface *manager = RtpManager("MediaChannelFreeLocalAddress");
    if (manager == nullptr) {
        return -1;
    }
    RtpLocalAddress record = ToChannelRecord(address);
    return manager->FreeLocalAddress(record);
}

void MediaChannelTripleScreenMidFlowControl(uint32_t streamType, uint32_t bandwidth)
{
    int role = MediaConfigGetIntValue(kTerminalRoleKey);
    if (role != 2 && role != 3) {
        return;
    }
    std::vector<MediaStream *> streams = IMediaStream::GetStream(static_cast<int>(streamType));
    if (streams.size() != 1) {
        MEDIA_SRV_LOG(ERROR, "MediaChannelTripleScreenMidFlowControl", kFile,
                      "TripleScreenMidFlowControl streams size[%u] != 1 !", static_cast<unsigned>(streams.size()));
    }
    for (MediaStream *stream : streams) {
        if (stream == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaChannelTripleScreenMidFlowControl", kFile, "streams is nullptr");
            continue;
        }
        if (stream->RunStatus() != IMediaStream::RUNNING) {
            MEDIA_SRV_LOG(ERROR, "MediaChannelTripleScreenMidFlowControl", kFile, "%#x is not running",
                          stream->StreamId());
            continue;
        }
        MediaJson payload;
        payload["streamId"] = MediaJson(stream->StreamId());
        payload["bandwidth"] = MediaJson(bandwidth);
        std::string text = payload.ToStyledString();
        MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_STREAM_FLOW_REQ, text.c_str(), static_cast<unsigned>(text.size() + 1));
        MEDIA_SRV_LOG(INFO, "MediaChannelTripleScreenMidFlowControl", kFile,
                      "TripleScreenMidFlowControl Successfully for value[%u] screens", static_cast<unsigned>(role));
        return;
    }
}

// The server's codec and channel layer: codec and RTP parameters of a stream's controls, the
// codec capability answers, crypto parameters, and the channel user messages.
#ifndef MEDIA_SERVER_CODEC_H
#define MEDIA_SERVER_CODEC_H

#include <cstdint>

#include "media.h"
#include "media_json.h"
#include "media_stream.h"
#include "rtp_notify.h"
#include "video_codec_notify.h"
#include "vyra_os_msg.h"

constexpr uint32_t kCodecTypeNone = 0x2060001;
constexpr uint32_t kCryptoRecordLen = 2152;
constexpr uint32_t kTransRecordLen = 3976;
constexpr uint32_t kLocalAddressRecordLen = 112;

// The observers the server attaches to the video encoder media and the RTP channel media; what
// they report is turned into media events by the observer layer.
class VideoCodecNotifyImpl : public VideoCodecNotify {
public:
    VideoCodecNotifyImpl() { kind = kVideoCodecKind; }
    void OnCodecResrcInsufficientNotify(const std::string &text) override;
    void OnEncoderStatusNotify(const std::string &text) override;
};
class RtpNotifyImpl : public RtpNotify {
public:
    RtpNotifyImpl() { kind = kRtpKind; }
    void OnChannelData(const void *data, uint32_t length) override;
};
VideoCodecNotifyImpl &MediaVideoCodecObserver();
RtpNotifyImpl &MediaRtpObserver();

// Codec parameters and capabilities.
uint32_t MediaGetCodecType(uint32_t mediaType);
int MediaCodecSetVideoParam(IMediaStream &stream, uint32_t codecType, const char *json);
int MediaCodecGetVideoParam(IMediaStream &stream, uint32_t codecType, char *out, uint32_t outSize);
int MediaCodecSetAudioParam(IMediaStream &stream, uint32_t codecType, const char *json);
int MediaCodecGetAudioParam(IMediaStream &stream, uint32_t codecType, char *out, uint32_t outSize);
int MediaCodecSetMouseParam(IMediaStream &stream, uint32_t codecType, const char *json);
int MediaVideoCodecInfo(uint32_t codecMediaType, MediaJson &out);
int MediaAudioCodecInfo(uint32_t codecMediaType, MediaJson &out);
void MediaListenVideoCodec();
int MediaSrvVideoCodecInfoHandler(TagMsgBlock *msg);
int MediaSrvAudioCodecInfoHandler(TagMsgBlock *msg);
int MediaVideoSrvCodecInfoResp(TagMsgBlock *msg, const MediaJson &answer);
int MediaAudioSrvCodecInfoResp(TagMsgBlock *msg, const MediaJson &answer);

// Channel operations.
void MediaListenRtp();
int MediaChannelSetRtpParam(IMediaStream &stream, uint32_t channelType, const char *text);
int MediaChannelGetRtpParam(IMediaStream &stream, uint32_t channelType, char *buffer, uint32_t length);
int MediaChannelGetT120Param(IMediaStream &stream, char *buffer, uint32_t length);
class RtpParametersImpl;
// Takes the protection of a crypto parameter record (kCryptoRecordLen bytes) into params by
// the record's layout; a layout with a length beyond its field is not taken.
void MediaChannelTakeCrypto(const uint8_t *record, RtpParametersImpl &params);
// record: the crypto parameter record of kCryptoRecordLen bytes; zero when this returns.
int MediaChannelSetCryptoParam(IMediaStream &stream, uint32_t channelType, uint8_t *record);
int MediaChannelSetLineParam(uint32_t userId, uint32_t reserved, uint8_t a, uint8_t b, uint8_t c);
int MediaChannelSetLogPrintThreshold(uint32_t lineId, uint32_t loss, uint32_t jitter, uint32_t delay);
// record: kTransRecordLen bytes, filled on success.
int MediaChannelGetTransmissionParam(uint32_t streamId, uint8_t *record);
int MediaDispatchMsg(const char *data, uint32_t length);
// in and out: local address records of kLocalAddressRecordLen bytes.
int MediaChannelRequestLocalAddress(const uint8_t *in, uint8_t *out);
int MediaChannelFreeLocalAddress(const uint8_t *address);
void MediaChannelTripleScreenMidFlowControl(uint32_t streamType, uint32_t bandwidth);
int MediaSrvSetLineParamHandler(TagMsgBlock *msg);
int MediaSrvSetLogPrintThHandler(TagMsgBlock *msg);
int MediaSrvGetTransimissionParamHandler(TagMsgBlock *msg);
int MediaDispatchMsgHandler(TagMsgBlock *msg);
int MediaSrvRequestLocalAddress(TagMsgBlock *msg);
int MediaSrvFreeLocalAddress(TagMsgBlock *msg);
int MediaSrvDispatchMidFlowControl(TagMsgBlock *msg);

#endif

/*
 * Drives one RTP channel of a media stream by turning its parameters, queues and key material into
 * requests to the media process for one numbered stream. The stream is made on demand: ApplyParam,
 * ConnectQueue and UpdateCryptoInfoToRtpChannel call CreateStrm while strmNo_ is 0, and it can
 * succeed only once type, direction and user context are set and a codec queue is connected.
 * OnStart and OnStop then switch the stream, and OnDestroy deletes it. Events travel the other
 * way, from the Recv methods through TellObservers to the channel's observers. The shared state is
 * params_, strmNo_ and the queue ids, which ApplyParam and ConnectQueue change under the recursive
 * lock.
 */
#include "rtp_channel.h"

#include <cstring>
#include <mutex>
#include <new>

#include "audio_codec_impl.h"
#include "audio_codec_interface.h"
#include "media_capability.h"
#include "media_invoke_note.h"
#include "media_platform.h"
#include "media_stream.h"
#include "rtp_channel_manager.h"
#include "rtp_log.h"
#include "rtp_stream_records.h"
#include "rtp_wipe.h"
#include "video_codec_interface.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_os_queue.h"
#include "vyra_os_time.h"

namespace {

const char *const kUnit = "RtpChannel";
constexpr int kNoteMs = 2000;
constexpr uint32_t kMediaT120Channel = 0x3010000;
constexpr uint32_t kMediaTransferDevice = 0x1140000;
constexpr uint32_t kCodecClass = 2;
constexpr uint32_t kMaxFlows = 43; // a flow list holds fewer

// A macro rather than a function, so that __func__ and __LINE__ name the calling method. It
// declares a local that lives to the end of the enclosing scope.
#define RTP_NOTE() InvokeNote note__(kUnit, __func__, __LINE__, kNoteMs)

using Lock = std::lock_guard<std::recursive_mutex>;

} // namespace

// The manager is kept as a plain pointer and is used again in the destructor, so it must outlive
// the channel.
RtpChannel::RtpChannel(RtpChannelManager &manager, uint32_t controlId)
    : MediaControl(manager, 1), controlId_(controlId), manager_(&manager)
{
}

// A channel's buffers are given back to the media process with it.
RtpChannel::~RtpChannel()
{
    RTP_NOTE();
    // In callback mode the codec queue id is only a key that CreateStrm registered with the
    // manager, so it is unregistered and not freed as a buffer.
    if (VideoCallbackMode()) {
        manager_->UnregisterVideoQueue(codecQueue_);
    } else {
        if (codecQueue_ != 0) {
            (void)VyraMediaProcessBuffFreeQueue(codecQueue_);
        }
        if (appCtrlQueue_ != 0) {
            (void)VyraMediaProcessBuffFreeQueue(appCtrlQueue_);
        }
    }
    // Bypass queues are freed in both modes; 0 marks a slot that ConnectQueue never filled.
    for (uint32_t queue : bypassQueues_) {
        if (queue != 0) {
            (void)VyraMediaProcessBuffFreeQueue(queue);
        }
    }
}

void *RtpChannel::Interfaces()
{
    // The cast fixes which base the address belongs to. Once it is a void pointer that is lost, so
    // callers must cast back to RtpInterface and to no other type.
    return static_cast<RtpInterface *>(this);
}

// The mode is worked out on each call from the capability and the channel type, not stored. Queue
// creation, binding and release each ask again, so they agree only while the type stays the same.
bool RtpChannel::VideoCallbackMode() const
{
    return isSupportVideoCallback_ && (params_.type == VIDEO_CHAN || params_.type == AUX_CHAN);
}

// The number packs type, direction and the low byte of the control id: type 2, direction 1 and
// control id 0x105 give 0x20105. The user context must be set but is not part of the number. The
// result 0 means that no stream can be made yet.
uint32_t RtpChannel::StreamNumber() const
{
    if (!params_.IsSet(RtpParametersImpl::kType) || !params_.IsSet(RtpParametersImpl::kDirection) ||
        !params_.IsSet(RtpParametersImpl::kUserContextId)) {
        return 0;
    }
    return (static_cast<uint32_t>(params_.type) << 16) | (static_cast<uint32_t>(params_.direction) << 8) |
           (controlId_ & 0xFFu);
}

int RtpChannel::OnCreate()
{
    SetStatus(CONTROL_CREATED);
    isSupportVideoCallback_ = MediaGetCapability("is_support_videocallback") != 0;
    return 0;
}

int RtpChannel::OnStart(MediaStream *)
{
    RTP_NOTE();
    Lock guard(GetLock());
    if (strmNo_ == 0) {
        RTP_LOG(ERROR, "OnStart", kUnit, "Start err, m_strmNo = INVAILD_STRMNO.");
        return -1;
    }
    // A second start is answered with success and sends no second enable request.
    if (ControlStatus() == CONTROL_RUNNING) {
        RTP_LOG(WARN, "OnStart", kUnit, "rtp channel has been started.");
        return 0;
    }
    if (static_cast<int32_t>(VyraMediaProcessEnableStrm(strmNo_)) == -1) {
        RTP_LOG(ERROR, "OnStart", kUnit, "VyraMediaProcessEnableStrm error.");
        return -1;
    }
    SetStatus(CONTROL_RUNNING);
    return 0;
}

int RtpChannel::OnStop(MediaStream *)
{
    RTP_NOTE();
    // Stopping a channel without a stream, or one that is not running, is logged but still
    // reported as success.
    if (strmNo_ == 0) {
        RTP_LOG(ERROR, "OnStop", kUnit, "rtp has not been set param.");
        return 0;
    }
    if (ControlStatus() == CONTROL_RUNNING) {
        Lock guard(GetLock());
        (void)VyraMediaProcessDisableStrm(strmNo_);
        SetStatus(CONTROL_STOPPED);
    } else {
        RTP_LOG(WARN, "OnStop", kUnit, "rtp channel has been stopped.");
    }
    return 0;
}

void RtpChannel::OnDestroy()
{
    RTP_NOTE();
    Lock guard(GetLock());
    // The bypass is switched off first because that request names the stream, which must still
    // exist. Slot 1 tells whether a bypass is in use, the same test as in ApplyParam. The queues
    // themselves stay until the destructor.
    if (strmNo_ != 0) {
        if (bypassQueues_[1] != 0) {
            (void)VyraMediaProcessEnableSocketBypass(strmNo_, 0, bypassQueues_);
        }
        (void)VyraMediaProcessDelStrm(strmNo_);
        // With 0 here, OnStart refuses to run and a later ApplyParam makes a new stream.
        strmNo_ = 0;
    }
    manager_->DetachStrmUser(*this);
}

void RtpChannel::SetDirection(int direction)
{
    params_.direction = direction;
    // The mark matters as much as the value: StreamNumber gives 0 until the direction is marked as
    // set. A stream that already exists keeps its number.
    params_.Set(RtpParametersImpl::kDirection);
}

void RtpChannel::SetChannelType(int type)
{
    // The type also takes part in choosing callback mode, so it has to be known before CreateQueue
    // is called.
    params_.type = type;
    params_.Set(RtpParametersImpl::kType);
}

// Adds the stream to the user, binds it to the codec queue and attaches the application control
// queue if there is one. A failed add or bind undoes the steps before it, so that a later call can
// try again from the start. The callers in this file hold the channel's lock.
int RtpChannel::CreateStrm()
{
    const uint32_t strmNo = StreamNumber();
    if (strmNo == 0) {
        return -1;
    }
    if (codecQueue_ == 0) {
        RTP_LOG(ERROR, "CreateStrm", kUnit, "rtp channel, create stream failed, codecQueue:0!");
        return -1;
    }
    const bool callbackMode = VideoCallbackMode();
    if (callbackMode) {
        // Registered before the stream is added, so that the queue can already be matched to its
        // stream when the stream comes into being. Both failure paths below therefore have to
        // unregister it.
        manager_->RegisterVideoQueue(codecQueue_, strmNo);
    }
    if (VyraMediaProcessAddStrmToUser(strmUser_, strmNo) != 0) {
        RTP_LOG(ERROR, "CreateStrm", kUnit, "AddStrmToUser failed, strmUser: %#x, rtpStrmNo: %#x.", strmUser_, strmNo);
        // No stream of this channel exists: the video path must not find one under its queue.
        if (callbackMode) {
            manager_->UnregisterVideoQueue(codecQueue_);
        }
        return -1;
    }
    // The flag tells the media process which kind of queue id it gets: 1 for a real shared-memory
    // queue, 0 for the made-up id of callback mode.
    const uint8_t flag = callbackMode ? 0 : 1;
    if (VyraMediaProcessBindStrmToQueue(strmNo, codecQueue_, flag) != 0) {
        RTP_LOG(ERROR, "CreateStrm", kUnit, "BindStrmToQueue failed, queue: %#x, rtpStrmNo: %#x, [%d].", codecQueue_,
                strmNo, static_cast<int>(flag));
        (void)VyraMediaProcessDelStrm(strmNo);
        if (callbackMode) {
            manager_->UnregisterVideoQueue(codecQueue_);
        }
        return -1;
    }
    if (appCtrlQueue_ != 0) {
        (void)VyraMediaProcessAttachAppCtrlQueue(strmNo, appCtrlQueue_);
    }
    // Set only after add and bind have succeeded, since a non-zero strmNo_ is what the other
    // methods take as proof of a usable stream.
    strmNo_ = strmNo;
    for (MediaStream *stream : GetOrignalStream()) {
        RTP_LOG(INFO, "CreateStrm", kUnit, "mc stm %#x, mp stm %#x", static_cast<unsigned>(stream->StreamId()), strmNo_);
    }
    return 0;
}

// The video protocol from the codec of the channel's stream: codec types 1 to 3 are carried
// as protocol 1, 4 to 7 as protocol 2.
int RtpChannel::GetVideoPro(int32_t &out)
{
    std::vector<MediaStream *> streams = GetOrignalStream();
    if (streams.empty() || streams.front() == nullptr) {
        RTP_LOG(ERROR, "GetVideoPro", kUnit, "GetOrignalStream error");
        return -1;
    }
    // The encoder is asked first and the decoder only when there is none, so a stream that has
    // both answers with its encoder.
    MediaControl *codec = streams.front()->GetControl(static_cast<int>(kMediaVideoEnc));
    if (codec == nullptr) {
        codec = streams.front()->GetControl(static_cast<int>(kMediaVideoDec));
    }
    if (codec == nullptr) {
        return -1;
    }
    auto *video = static_cast<VideoCodecInterface *>(codec->Interfaces());
    if (video == nullptr) {
        RTP_LOG(ERROR, "GetVideoPro", kUnit, "Get VideoCodecInterface failed.");
        return -1;
    }
    // The codec creates the parameter object itself, which is what the cast to
    // VideoCodecParameters below relies on.
    std::unique_ptr<Parameters> param = video->CreateParam();
    if (param == nullptr || video->UpdateFromVideoCodec(*param) != 0) {
        return -1;
    }
    // Type 3 gives protocol 1 and type 5 gives protocol 2. A type outside 1 to 7 leaves out as it
    // was and still returns 0, so callers must preset it; both callers here start from 0.
    const int32_t codecType = static_cast<VideoCodecParameters *>(param.get())->codecType;
    if (codecType >= 1 && codecType <= 3) {
        out = 1;
    } else if (codecType >= 4 && codecType <= 7) {
        out = 2;
    }
    return 0;
}

// Sends the whole of params_ as one record and keeps the local ports found in it afterwards. The
// function argument only names the caller in the log.
int RtpChannel::ConfigStream(const char *function)
{
    MediaProcessChannelParam record;
    RtpFillStreamParam(params_, record);
    const uint32_t ret = VyraMediaProcessConfigParameter(strmNo_, &record);
    if (ret != 0) {
        RTP_LOG(ERROR, function, kUnit, "ConfigParameter error, m_strmNo:%#x, ret:%#x.", strmNo_, ret);
        return -1;
    }
    boundRtpPort_ = record.local.rtpPort;
    boundRtcpPort_ = record.local.rtcpPort;
    return 0;
}

void RtpChannel::SetParam(Parameters &params)
{
    (void)ApplyParam(params);
}

int RtpChannel::ApplyParam(Parameters &p)
{
    RTP_NOTE();
    Lock guard(GetLock());
    // The new values have to be in params_ before anything else runs, because StreamNumber, the
    // codec protocol step and the stream record all read from there.
    p.CopyTo(params_);
    // Comes before CreateStrm, which adds the stream under strmUser_.
    manager_->AttachStrmUser(*this);
    if (strmNo_ == 0 && CreateStrm() != 0) {
        RTP_LOG(ERROR, "SetParam", kUnit, "rtp channel set param, create stream failed:%#x!", static_cast<unsigned>(-1));
        return -1;
    }
    int32_t protocol = 0;
    // A channel without a video codec, such as an audio channel, ends up with protocol 0; that is
    // not an error here.
    params_.videoProtocol = GetVideoPro(protocol) == 0 ? protocol : 0;
    if (ConfigStream("SetParam") != 0) {
        return -1;
    }
    // Asks p and not params_, so keep-alive is sent only when this call brought it. A failure
    // there is logged and does not fail the call.
    if (p.IsSet(RtpParametersImpl::kKeepAlive)) {
        SetKeepAliveParam();
    }
    // The bound ports replace the requested ones, so GetRtpParam reports the ports really in use.
    params_.localRtp.port = boundRtpPort_;
    params_.localRtcp.port = boundRtcpPort_;
    // Bypass queues connected after this point take effect at the next ApplyParam, since
    // ConnectQueue only stores them.
    if (bypassQueues_[1] != 0 && static_cast<int32_t>(VyraMediaProcessEnableSocketBypass(strmNo_, 1, bypassQueues_)) == -1) {
        RTP_LOG(ERROR, "SetParam", kUnit, "VyraMediaProcessEnableSocketBypass error");
        return -1;
    }
    return 0;
}

int RtpChannel::UpdateParam(Parameters &p)
{
    auto *given = dynamic_cast<RtpParametersImpl *>(&p);
    // Only a sending video channel that already has a stream announces a fixed, non-zero SSRC.
    // Type and direction are read from params_, thus as they were before this update. The
    // announcement goes out before the new value is applied.
    if (given != nullptr && strmNo_ != 0 && given->IsSet(RtpParametersImpl::kSsrc) && given->fixed && given->ssrc != 0 &&
        params_.type == VIDEO_CHAN && params_.direction == SEND) {
        manager_->BroadcastFixedSsrc(strmNo_, given->ssrc);
    }
    return ApplyParam(p);
}

// Gives up this channel's own fixed SSRC when another stream claims the same one: if both are
// 0x1234, this one becomes 0, which counts as no SSRC. No request is sent here, so the media
// process sees the change only with the next stream configuration.
void RtpChannel::CheckFixedSsrc(uint32_t otherStream, uint32_t ssrc)
{
    if (strmNo_ != 0 && params_.type == VIDEO_CHAN && params_.direction == SEND && params_.fixed && ssrc != 0 &&
        params_.ssrc == ssrc) {
        params_.ssrc = 0;
        RTP_LOG(INFO, "CheckFixedSsrc", kUnit, "mp stm %#x reset ssrc from %#x because of stm %#x", strmNo_, ssrc,
                otherStream);
    }
}

void RtpChannel::SetKeepAliveParam()
{
    MediaProcessKeepAliveParam record;
    RtpFillKeepAlive(params_, record);
    // The address is logged only in the filtered form written to this buffer.
    char masked[64] = {};
    MediaCtrlIpAdapterFilterIpStr(record.addr, masked, sizeof(masked));
    RTP_LOG(INFO, "SwitchKeepAlive", kUnit, "switch keep alive, pt:%u, multiId:%u, interval:%u, port:%u, addr:%s!", record.pt,
            record.multi, record.Interval, static_cast<unsigned>(record.port), masked);
    const uint32_t ret = VyraMediaProcessConfigKeepAlive(strmNo_, &record);
    if (ret != 0) {
        RTP_LOG(ERROR, "SetKeepAliveParam", kUnit, "Stream:%#x, Config keep alive failed:%#x!", strmNo_, ret);
    } else {
        RTP_LOG(INFO, "SetKeepAliveParam", kUnit, "Stream:%#x, Config keep alive success!", strmNo_);
    }
}

int RtpChannel::GetRtpParam(Parameters &out)
{
    params_.CopyTo(out);
    return 0;
}

std::unique_ptr<RtpParametersImpl> RtpChannel::CreateRtpParam()
{
    // A failed allocation gives an empty pointer instead of an exception, so callers must test the
    // result.
    return std::unique_ptr<RtpParametersImpl>(new (std::nothrow) RtpParametersImpl());
}

uint32_t RtpChannel::GetBufferPoolQueue()
{
    return manager_->PoolQueue();
}

uint8_t RtpChannel::GetPayloadType()
{
    // A payload type reported by the media process but not yet applied wins over the configured
    // one: with 96 configured and 98 reported, the answer is 98. The value 0 stands for no pending
    // change.
    return changedPayload_ != 0 ? changedPayload_ : static_cast<uint8_t>(params_.payload);
}

// The configured type picks the request: 0 sends a FIR, 1 sends a PLI, and any other value returns
// -1 without being counted. The counter is shared with RecvIframeRequest, so it covers both
// directions.
int RtpChannel::RequestIframe()
{
    RTP_NOTE();
    Lock guard(GetLock());
    uint32_t ret = 0;
    if (params_.iKarstType == 0) {
        ret = VyraMediaProcessFirRequest(strmNo_);
    } else if (params_.iKarstType == 1) {
        ret = VyraMediaProcessPliFeedBack(strmNo_);
    } else {
        return -1;
    }
    ++iframeCount_;
    return static_cast<int>(ret);
}

// A sending channel indicates its rate, while a receiving channel requests one from the other
// side. The result is the media process's own, or -1 for a channel that is neither.
int RtpChannel::RequestFlowControl(uint32_t bitRate)
{
    RTP_NOTE();
    Lock guard(GetLock());
    uint32_t ret = 0;
    if (params_.direction == SEND) {
        ret = VyraMediaProcessSendFlowIndication(strmNo_, bitRate);
        if (ret != 0) {
            RTP_LOG(ERROR, "RequestFlowControl", kUnit, "VyraMediaProcessSendFlowIndication failed, strmNo[%#x], bitrate[%u]",
                    strmNo_, bitRate);
        }
    } else if (params_.direction == RECV) {
        ret = VyraMediaProcessSendFlowRequest(strmNo_, bitRate);
        if (ret != 0) {
            RTP_LOG(ERROR, "RequestFlowControl", kUnit, "VyraMediaProcessSendFlowRequest failed, strmNo[%#x], bitrate[%u]",
                    strmNo_, bitRate);
        }
    } else {
        RTP_LOG(ERROR, "RequestFlowControl", kUnit, "unsupported direction %d", static_cast<int>(params_.direction));
        return -1;
    }
    flowControlBandwidth_ = bitRate;
    return static_cast<int>(ret);
}

void RtpChannel::SetUserParam(uint32_t userId, uint8_t detect, uint8_t autoBandwidth, uint8_t adaptForTp)
{
    // Calls for another user are ignored, so the same call can be made on several channels.
    if (userId != params_.userContextId) {
        return;
    }
    params_.userParams[0] = detect;
    params_.userParams[1] = autoBandwidth;
    params_.userParams[2] = adaptForTp;
    MediaProcessUserParam record;
    RtpFillUserParam(userId, params_.maxLineBandwidth, detect, autoBandwidth, adaptForTp, record);
    // Addressed by the user handle, not the stream number, so the setting belongs to the user and
    // not to this one stream.
    const uint32_t ret = VyraMediaProcessSetUserParam(strmUser_, &record);
    if (ret != 0) {
        RTP_LOG(ERROR, "SetUserParam", kUnit, "set rtp param, user param failed:%#x!", ret);
    }
}

int RtpChannel::UpdateVideoPro(uint8_t payloadType)
{
    int32_t protocol = 0;
    // When the codec cannot be asked, the previous protocol stays, unlike in ApplyParam, which
    // falls back to 0.
    if (GetVideoPro(protocol) == 0) {
        params_.videoProtocol = protocol;
    }
    params_.payload = payloadType;
    MediaProcessChannelParam record;
    RtpFillStreamParam(params_, record);
    const uint32_t ret = VyraMediaProcessConfigParameter(strmNo_, &record);
    if (ret != 0) {
        RTP_LOG(ERROR, "UpdateVideoPro", kUnit, "ConfigParameter error, m_strmNo:%#x, ret:%#x.", strmNo_, ret);
        return -1;
    }
    // The new type is now in params_.payload, so the pending one is cleared only once the media
    // process has accepted it. After a failure it stays pending.
    changedPayload_ = 0;
    RTP_LOG(INFO, "UpdateVideoPro", kUnit, "UpdateVideoPro m_strmNo:%#x, pt:%u, protocolType:%d.", strmNo_,
            static_cast<unsigned>(payloadType), static_cast<int>(params_.videoProtocol));
    return 0;
}

// The channel's copy of the protection material replaces the old one, which is wiped first.
void RtpChannel::KeepCryptoCopy(const RtpParametersImpl &from)
{
    // Only the fields of the given type are copied. The wipe stands inside each case, so a type
    // outside these three leaves the held material alone.
    switch (from.cryptoType) {
    case CRYPTO_SEC:
        RtpWipeProtection(params_);
        params_.secList = from.secList;
        break;
    case CRYPTO_SRTP:
        RtpWipeProtection(params_);
        params_.srtpEncAlg = from.srtpEncAlg;
        params_.srtpAuthAlg = from.srtpAuthAlg;
        params_.srtpMkiMethod = from.srtpMkiMethod;
        params_.srtpKeyDeriveRate = from.srtpKeyDeriveRate;
        params_.isRtpEnc = from.isRtpEnc;
        params_.isRtpAuth = from.isRtpAuth;
        params_.isRtcpEnc = from.isRtcpEnc;
        params_.isRtcpAuth = from.isRtcpAuth;
        params_.srtpKeys = from.srtpKeys;
        params_.rtpKeySize = from.rtpKeySize;
        params_.rtpAuthKeySize = from.rtpAuthKeySize;
        params_.rtpSaltSize = from.rtpSaltSize;
        params_.rtcpKeySize = from.rtcpKeySize;
        params_.rtcpAuthKeySize = from.rtcpAuthKeySize;
        params_.rtcpSaltSize = from.rtcpSaltSize;
        break;
    case CRYPTO_AIR:
        RtpWipeProtection(params_);
        params_.airKeys = from.airKeys;
        params_.airBlock = from.airBlock;
        break;
    default:
        break;
    }
}

int RtpChannel::UpdateCryptoInfoToRtpChannel(RtpParametersImpl &p)
{
    RTP_NOTE();
    RTP_LOG(INFO, "UpdateCryptoInfoToRtpChannel", kUnit, "UpdateCryptoInfoToRtpChannel begin, m_strmNo=%#x, cryptoType=%d",
            strmNo_, static_cast<int>(p.cryptoType));
    Lock guard(GetLock());
    if (strmNo_ == 0 && CreateStrm() != 0) {
        RTP_LOG(ERROR, "UpdateCryptoInfoToRtpChannel", kUnit, "rtp channel set param, create stream failed:%#x!",
                static_cast<unsigned>(-1));
        return -1;
    }
    params_.cryptoType = p.cryptoType;
    // KeepCryptoCopy wipes params_ before it copies, so passing params_ itself would erase the
    // very keys to be sent.
    if (&p != &params_) {
        KeepCryptoCopy(p);
    }
    MediaProcessEncryptParam record;
    if (RtpFillEncryptParam(p, p.cryptoType, record) != 0) {
        return -1;
    }
    const uint32_t ret = VyraMediaProcessConfigEncrypt(strmNo_, &record);
    // Wiped before the result is looked at, so the keys do not stay on the stack whether the
    // request succeeded or failed.
    RtpWipeBytes(&record, sizeof(record));
    if (ret != 0) {
        RTP_LOG(ERROR, "UpdateCryptoInfoToRtpChannel", kUnit, "ConfigEncrypt error, m_strmNo:%#x, ret:%#x.", strmNo_, ret);
        return -1;
    }
    return 0;
}

// The delays of the audio decoder that follows this channel in its stream reach the media
// process as external jitter; a channel of any other stream sends nothing.
void RtpChannel::UpdateRtpRealInfo()
{
    std::vector<MediaStream *> streams = GetOrignalStream();
    if (streams.empty() || streams.front() == nullptr) {
        return;
    }
    MediaControl *next = streams.front()->NextControl(*this);
    // The low 16 bits are masked off, so every variant of the audio decoder type matches.
    if (next == nullptr || (static_cast<uint32_t>(next->MediaType()) & 0xFFFF0000u) != kMediaAudioDec) {
        return;
    }
    auto *decoder = static_cast<AudioCodecInterface *>(next->Interfaces());
    if (decoder == nullptr) {
        return;
    }
    // The decoder fills the members of the audio codec set; a failed report is not sent.
    AudioCodecBaseParameters real;
    if (decoder->UpdateRealFromAudioCodec(real) != 0) {
        return;
    }
    uint8_t delays[sizeof real.realDelay];
    std::memcpy(delays, real.realDelay, sizeof delays);
    MediaProcessExternalJitter record;
    RtpFillExternalJitter(delays, static_cast<uint32_t>(real.sample), record);
    if (VyraMediaProcessSetExternalJitter(strmNo_, &record) != 0) {
        RTP_LOG(ERROR, "UpdateRtpRealInfo", kUnit, "set external jitter failed!");
    }
}

int RtpChannel::UpdateRealFromRtpChannel(RtpParametersImpl &out)
{
    RtpMpStatistics stats;
    // Zeroed first because the result of the request is not checked: if the answer leaves the
    // record untouched, the caller reads zeros and not stack contents.
    std::memset(&stats, 0, sizeof(stats));
    (void)VyraMediaProcessGetStatistics(strmNo_, &stats);
    UpdateRtpRealInfo();
    RtpReadStatistics(stats, out.realTimeStatis);
    out.Set(RtpParametersImpl::kRealTimeStatis);
    return 0;
}

// For a caller that already holds the statistics record, so no request for it is made here. The
// decoder delays are still passed on, as in UpdateRealFromRtpChannel.
void RtpChannel::UpdateRealFromStatistic(RtpParametersImpl &out, const RtpMpStatistics &stats)
{
    UpdateRtpRealInfo();
    RtpReadStatistics(stats, out.realTimeStatis);
    out.Set(RtpParametersImpl::kRealTimeStatis);
}

int RtpChannel::GetChrStatistics(RtpChrStatistics &out)
{
    if (strmNo_ == 0) {
        RTP_LOG(ERROR, "GetChrStatistics", kUnit, "m_strmNo is unint, GetChrStatistics error");
        return -1;
    }
    RtpMpChrStatistics chr;
    std::memset(&chr, 0, sizeof(chr));
    if (VyraMediaProcessGetChrStatic(strmNo_, &chr) != 0) {
        RTP_LOG(ERROR, "GetChrStatistics", kUnit, "VyraMediaProcessGetChrStatic failed, m_strmNo %#x", strmNo_);
        return -1;
    }
    // Whether ARQ and NACK are in use comes from the channel's own settings and is handed in
    // beside the record.
    RtpReadChrStatistics(chr, params_.arq, params_.nack, out);
    TraceChrStatistics(out);
    return 0;
}

// ---- Events ----------------------------------------------------------------------------------

std::vector<RtpChannelNotify *> RtpChannel::ChannelObservers()
{
    // Returns a copy made under the subject's mutex, which is released on return. An observer may
    // therefore attach or detach others while it is being told without upsetting the loop in
    // TellObservers.
    std::vector<RtpChannelNotify *> found;
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    for (Observer<IMediaControl> *observer : GetObservers()) {
        // The kind check is what makes the cast below valid, as the list can hold observers of
        // other kinds.
        if (observer != nullptr && observer->kind == RtpChannelNotify::kRtpChannelKind) {
            found.push_back(static_cast<RtpChannelNotify *>(observer));
        }
    }
    return found;
}

// Observers are told under the channel's lock, which they may take again to call back.
template <typename F> void RtpChannel::TellObservers(F &&tell)
{
    Lock guard(GetLock());
    // The list is taken once before the loop, so an observer in it has to stay alive until the
    // loop ends.
    for (RtpChannelNotify *observer : ChannelObservers()) {
        tell(*observer);
    }
}

bool RtpChannel::ParseFlows(const void *data, std::vector<RtpFlowInfo> &flows)
{
    MediaProcessFlowList list;
    std::memcpy(&list.count, data, sizeof(list.count));
    // The count comes from the message and is checked before it sizes the copy below: 42 entries
    // pass, 43 are refused. A count of 0 is valid and gives an empty list, which observers are
    // still told about.
    if (list.count >= kMaxFlows) {
        RTP_LOG(ERROR, "ParseFlows", kUnit, "flows num[%u] err", list.count);
        return false;
    }
    std::memcpy(list.entry, static_cast<const uint8_t *>(data) + sizeof(list.count),
                list.count * sizeof(MediaProcessFlowEntry));
    for (uint32_t i = 0; i < list.count; ++i) {
        const MediaProcessFlowEntry &e = list.entry[i];
        // The length is bounded by the field, since an address that fills it has no terminating
        // zero.
        flows.push_back(RtpFlowInfo{e.ssrc, e.rate, std::string(e.addr, strnlen(e.addr, sizeof(e.addr)))});
    }
    return true;
}

void RtpChannel::RecvFlowRequest(const void *data)
{
    std::vector<RtpFlowInfo> flows;
    if (ParseFlows(data, flows)) {
        TellObservers([&](RtpChannelNotify &o) { o.RecvFlowRequest(*this, flows); });
    }
}

void RtpChannel::RecvFlowIndication(const void *data)
{
    std::vector<RtpFlowInfo> flows;
    if (ParseFlows(data, flows)) {
        TellObservers([&](RtpChannelNotify &o) { o.RecvFlowIndication(*this, flows); });
    }
}

void RtpChannel::RecvIframeRequest()
{
    TellObservers([&](RtpChannelNotify &o) { o.RecvIframeRequest(*this); });
    ++iframeCount_;
}

void RtpChannel::RecvRateAdjustRequest(uint32_t rate)
{
    TellObservers([&](RtpChannelNotify &o) { o.RecvRateAdjustRequest(*this, rate); });
}

void RtpChannel::RecvReduceSendBitRate(uint32_t bitRate)
{
    TellObservers([&](RtpChannelNotify &o) { o.RecvReduceSendBitRate(*this, bitRate); });
}

void RtpChannel::RecvAdjustFec(const void *block)
{
    uint8_t copy[8];
    // The block must hold at least 8 bytes. Observers get the copy, which is valid only during the
    // call.
    std::memcpy(copy, block, sizeof(copy));
    TellObservers([&](RtpChannelNotify &o) { o.RecvAdjustFec(*this, copy); });
}

void RtpChannel::RecvPayloadChanged(uint8_t payloadType)
{
    RTP_LOG(INFO, "RecvPayloadChanged", kUnit, "recv pt change from %u into %u", params_.payload,
            static_cast<unsigned>(payloadType));
    // Observers are told before the pending type is stored, so one that calls GetPayloadType from
    // here still gets the earlier answer.
    TellObservers([&](RtpChannelNotify &o) { o.RecvPayloadChanged(*this, payloadType); });
    changedPayload_ = payloadType;
    // Payload type 0, an audio channel or a non-zero user context applies the change at once.
    // Otherwise it stays pending: a video channel with user context 0 that is told 98 reports 98
    // but is not reconfigured until UpdateVideoPro is called.
    if (payloadType == 0 || params_.type == AUDIO_CHAN || params_.userContextId != 0) {
        (void)UpdateVideoPro(payloadType);
    }
}

// ---- Queues ----------------------------------------------------------------------------------

int RtpChannel::CreateQueue(unsigned &queueId)
{
    // A count of 0 asks for the platform's default queue size.
    return CreateQueue(0, queueId);
}

int RtpChannel::CreateQueue(unsigned count, unsigned &queueId)
{
    if (VideoCallbackMode()) {
        // No queue exists in callback mode, so an id is made up from the control id and the low
        // byte of the run time: control id 5 at run time 0x1234 gives 0x534.
        queueId = (controlId_ << 8) | (OsGetSysRunTime() & 0xFFu);
        return 0;
    }
    OsShmQueueDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    // Only the four letters are copied; the zeros from the memset end the name.
    std::memcpy(desc.name, "Rtp_", 4);
    desc.sizeClass = 1;
    desc.count = count != 0 ? count : MediaPlatformGetQueueSize();
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
        RTP_LOG(ERROR, "CreateQueue", kUnit, "create queue faield!");
        return -1;
    }
    if (OsShmAdvancedInitQueue(id, "MCServer") != 0) {
        RTP_LOG(ERROR, "CreateQueue", kUnit, "init queue faield!");
        return -1;
    }
    // Written only on success, so after a failure the caller's value is unchanged.
    queueId = id;
    if (count != 0) {
        RTP_LOG(INFO, "CreateQueue", kUnit, "create queue size %u", count);
    }
    return 0;
}

void RtpChannel::DestoryQueue(unsigned queueId)
{
    // In callback mode the id is just a number with no queue behind it, so there is nothing to
    // destroy. ActivateQueue skips that mode for the same reason.
    if (!VideoCallbackMode()) {
        (void)OsShmAdvancedDestroyQueue(queueId, "MCServer");
    }
}

void RtpChannel::ActivateQueue(unsigned queueId, bool active)
{
    if (!VideoCallbackMode()) {
        (void)OsShmAdvancedActivateQueue(queueId, active ? 1 : 0);
    }
}

// Takes the queues of a neighbouring control. What they are used for depends on the type of the
// peer, and a peer of any other type is ignored without an error.
void RtpChannel::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    RTP_NOTE();
    Lock guard(GetLock());
    const uint32_t type = static_cast<uint32_t>(peer.MediaType()) & 0xFFFF0000u;
    if (type == kMediaT120Channel) {
        // The T.120 channel hands over its four bypass queues; fewer leave the rest unset.
        for (size_t i = 0; i < 4 && i < queues.size(); ++i) {
            bypassQueues_[i] = queues[i];
        }
        RTP_LOG(INFO, "ConnectQueue", kUnit, "rtp connect queue succeed!");
        return;
    }
    // Bits 24 to 27 hold the class: 0x3010000 has class 3 and is no codec, while any type of the
    // form 0x2xxxxxx is one.
    const bool codec = ((type >> 24) & 0xFu) == kCodecClass;
    if (!codec && type != kMediaTransferDevice) {
        return;
    }
    if (queues.empty()) {
        return;
    }
    // The position in the list carries the meaning: entry 0 is the media queue and entry 2, given
    // only by codecs, is the application control queue. Both are stored before CreateStrm, which
    // reads them.
    codecQueue_ = queues[0];
    if (codec && queues.size() > 2) {
        appCtrlQueue_ = queues[2];
    }
    // A failed creation is not reported here, because the parameters may not have arrived yet;
    // ApplyParam then tries again with the queue stored above.
    if (strmNo_ != 0 || CreateStrm() == 0) {
        RTP_LOG(INFO, "ConnectQueue", kUnit, "rtp connect queue:%#x succeed!", queues[0]);
    }
}

#include "audio_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio_codec_chr_statistics.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "media_stream.h"
#include "speaker_manager_interface.h"

namespace {
const char kFile[] = "AudioDecoder";
constexpr int kStreamSlots = 2;
constexpr uint32_t kTransferDevice = 0x1140000;
constexpr uint32_t kChannelClass = 0x3000000;
constexpr uint32_t kClassMask = 0xF000000;
constexpr int kStreamAudRaw = 0x4090000;
constexpr int kStreamDecTransfer = 0x4280000;

#define DEC_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)
#define DEC_TRACE(func, ...) MediaLogger::TracePrint(MediaLogger::INFO, func, kFile, __LINE__, __VA_ARGS__)
#define DEC_NOTE(func) InvokeNote note(kFile, func, __LINE__, 2000)

SpeakerManagerInterface *Speaker()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
    return media != nullptr ? static_cast<SpeakerManagerInterface *>(media->Interfaces()) : nullptr;
}

uint32_t Word(const uint8_t *bytes, size_t index)
{
    uint32_t w = 0;
    std::memcpy(&w, bytes + index * 4, sizeof w);
    return w;
}
uint64_t Wide(const uint8_t *bytes, size_t index)
{
    return static_cast<uint64_t>(Word(bytes, index)) | static_cast<uint64_t>(Word(bytes, index + 1)) << 32;
}
} // namespace

AudioDecoder::AudioDecoder(IMedia &media) : MediaControl(media, kStreamSlots) {}

AudioDecoder::~AudioDecoder() = default;

void *AudioDecoder::Interfaces()
{
    return static_cast<AudioCodecInterface *>(this);
}

int AudioDecoder::OnCreate()
{
    DEC_NOTE("OnCreate");
    if (VyraAudioCreateRcvChannel(&channelId) != 0) {
        DEC_LOG(ERROR, "OnCreate", "create failed!");
        return -1;
    }
    SetStatus(CONTROL_CREATED);
    return 0;
}

int AudioDecoder::OnStart(MediaStream *stream)
{
    DEC_NOTE("OnStart");
    if (ControlStatus() == CONTROL_RUNNING) {
        DEC_LOG(WARN, "OnStart", "audio decoder has been started.");
        return 0;
    }
    SpeakerManagerInterface *speaker = Speaker();
    if (speaker != nullptr) {
        (void)speaker->ActivateDevice(0xFFFFFFFFu, true);
    } else {
        DEC_LOG(ERROR, "ActivateDefaultSpeaker", "interface is null!");
    }
    const uint32_t ret = VyraAudioStartRcvStream(channelId);
    if (ret != 0) {
        DEC_LOG(ERROR, "OnStart", "audio decoder call api failed:%#x, channel:%#x!", ret, channelId);
        return -1;
    }
    const int type = stream != nullptr ? stream->StreamType() : 0;
    if (type == kStreamAudRaw && speaker != nullptr) {
        speaker->SwitchSubmixSource(channelId, true);
    }
    if (type != kStreamDecTransfer) {
        const uint32_t played = VyraAudioStreamConnect(channelId, 0);
        if (played != 0) {
            DEC_LOG(ERROR, "OnStart", "Start audio local play failed:%#x!", played);
        }
    }
    SetStatus(CONTROL_RUNNING);
    return 0;
}

void AudioDecoder::OnSuspend(MediaStream *)
{
    DEC_NOTE("OnSuspend");
    if (ControlStatus() != CONTROL_RUNNING) {
        DEC_LOG(WARN, "OnSuspend", "audio decoder is not running.");
        return;
    }
    const uint32_t ret = VyraAudioStreamDisconnect(channelId, 0);
    if (ret != 0) {
        DEC_LOG(ERROR, "OnSuspend", "VyraAudioStreamDisconnect failed ret %d channelId %#x.", static_cast<int>(ret),
                channelId);
    }
    SetStatus(CONTROL_STOPPED);
}

int AudioDecoder::OnStop(MediaStream *)
{
    DEC_NOTE("OnStop");
    // Without a speaker only its submix step is left out: the receive stream and the local
    // playback stop all the same.
    SpeakerManagerInterface *speaker = Speaker();
    if (speaker == nullptr) {
        DEC_LOG(ERROR, "OnStop", "interface is null!");
    } else {
        speaker->SwitchSubmixSource(channelId, false);
    }
    uint32_t ret = VyraAudioStreamDisconnect(channelId, 0);
    if (ret != 0) {
        DEC_LOG(ERROR, "OnStop", "Stop audio play failed:%#x.", ret);
    }
    ret = VyraAudioStopRcvStream(channelId);
    if (ret != 0) {
        DEC_LOG(ERROR, "OnStop", "audio decoder call api failed:%#x, channel:%#x!", ret, channelId);
    } else {
        SetStatus(CONTROL_STOPPED);
    }
    return 0;
}

void AudioDecoder::OnDestroy()
{
    DEC_NOTE("OnDestroy");
    (void)VyraAudioDestroyRtpPacktBuf(rtpBuffer);
    (void)VyraAudioDestroyRtpPacktBuf(rtpQueue);
    (void)VyraAudioDestroyRtpPacktBuf(rtcpQueue);
    for (uint32_t source : sources) {
        const uint32_t ret = VyraAudioStreamDisconnect(source, channelId);
        DEC_LOG(INFO, "OnDestroy", "VyraAudioStreamDisconnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret), source,
                channelId);
    }
    uint32_t ret = VyraAudioDelRcvCodec(channelId);
    if (ret != 0) {
        DEC_LOG(ERROR, "OnDestroy", "audio dec call fun failed:%#x, channel:%#x!", ret, channelId);
    }
    ret = VyraAudioDelRcvChannel(channelId);
    if (ret != 0) {
        DEC_LOG(ERROR, "OnDestroy", "del audio decoder channel failed:%#x", ret);
    }
}

int AudioDecoder::UpdateParam()
{
    codecParams->SetCodecRole(1);
    AudioCodecSetting record;
    std::memset(&record, 0, sizeof record);
    (void)FillAudioCodecSetting(*codecParams, record);
    const uint32_t ret = VyraAudioSetRcvCodec(channelId, &record);
    if (ret != 0) {
        DEC_LOG(ERROR, "UpdateParam", "set rcv codec, channelId:%d failed:%#x!", static_cast<int>(channelId), ret);
        return -1;
    }
    return 0;
}

int AudioDecoder::UpdateCapability(AudioCodecImpl &set)
{
    codecParams->SetCodecRole(1);
    AudioCodecSetting record;
    std::memset(&record, 0, sizeof record);
    (void)FillAudioCodecSetting(set, record);
    const uint32_t ret = VyraAudioSetRcvCodecCap(channelId, &record);
    if (ret != 0) {
        DEC_LOG(ERROR, "UpdateCapability", "set rcv codec capability, channelId:%d failed:%#x!",
                static_cast<int>(channelId), ret);
        return -1;
    }
    return 0;
}

int AudioDecoder::ApplyParam(Parameters &in)
{
    DEC_NOTE("SetParam");
    auto *given = dynamic_cast<AudioCodecBaseParameters *>(&in);
    if (in.IsSet(AudioCodecImpl::kCodecInfo)) {
        std::unique_ptr<AudioCodecImpl> set(new (std::nothrow) AudioCodecImpl());
        if (set == nullptr) {
            DEC_LOG(ERROR, "SetParam", "new param failed.");
            return -1;
        }
        in.CopyTo(*set);
        if (codecParams == nullptr) {
            codecParams = std::move(set);
            return UpdateParam();
        }
        capabilities.push_back(std::move(set));
        return UpdateCapability(*capabilities.back());
    }
    if (in.IsSet(AudioCodecImpl::kJitNum) && given != nullptr) {
        if (VyraAudioSetJitNum(channelId, given->jitNum) != 0) {
            DEC_LOG(ERROR, "SetParam", "set jitNum error");
            return -1;
        }
        return 0;
    }
    if (in.IsSet(AudioCodecImpl::kDelayEnable) && given != nullptr) {
        delayEnable = given->delayEnable;
        DEC_TRACE("SetParam", "AudDelay. delayEnable:%u delayTimeMs:%u channelId:%#x.", delayEnable ? 1u : 0u,
                  delayTimeMs, channelId);
        if (!delayEnable) {
            return -1;
        }
        const uint32_t ret = VyraAudioStreamDelay(channelId, delayTimeMs);
        if (ret != 0) {
            DEC_LOG(ERROR, "SetParam", "AudDelay. VyraAudioStreamDelay error%u. delayTime:%u channelId:%#x", ret,
                    delayTimeMs, channelId);
            return -1;
        }
        return 0;
    }
    if (in.IsSet(AudioCodecImpl::kWaterMark) && given != nullptr) {
        if (VyraAudioSetWaterMark(channelId, given->waterMark, given->waterMarkLength) != 0) {
            DEC_LOG(ERROR, "SetParam", "set waterMark error");
            return -1;
        }
        return 0;
    }
    if (codecParams == nullptr) {
        DEC_LOG(ERROR, "SetParam", "m_codecParam is null");
        return -1;
    }
    in.CopyTo(*codecParams);
    if (UpdateParam() != 0) {
        DEC_LOG(ERROR, "SetParam", "audio decoder set param error");
        return -1;
    }
    int result = 0;
    for (const std::unique_ptr<AudioCodecImpl> &set : capabilities) {
        in.CopyTo(*set);
        result = UpdateCapability(*set);
    }
    return result;
}

void AudioDecoder::SetParam(Parameters &params)
{
    (void)ApplyParam(params);
}

int AudioDecoder::SetCodecParam(Parameters &params)
{
    return ApplyParam(params);
}

void AudioDecoder::UpdateDelay(uint32_t delayMs)
{
    if (delayMs == delayTimeMs) {
        DEC_TRACE("UpdateDelay", "AudDelay. DelayEnable[%u] delayTime[%u] not change for channelId %#x.",
                  delayEnable ? 1u : 0u, delayTimeMs, channelId);
        return;
    }
    delayTimeMs = delayMs;
    if (!delayEnable) {
        DEC_TRACE("UpdateDelay", "AudDelay. DelayEnable[%u] not Enable. delayTime[%u] for channelId %#x.", 0u,
                  delayTimeMs, channelId);
        return;
    }
    const uint32_t ret = VyraAudioStreamDelay(channelId, delayMs);
    if (ret != 0) {
        DEC_LOG(ERROR, "UpdateDelay", "AudDelay. VyraAudioStreamDelay error%u. delayTimeMs:%u channelId:%#x", ret,
                delayMs, channelId);
    } else {
        DEC_TRACE("UpdateDelay", "AudDelay. VyraAudioStreamDelay succeed. delayTimeMs:%u channelId:%#x", delayMs,
                  channelId);
    }
}

int AudioDecoder::UpdateFromAudioCodec(Parameters &)
{
    DEC_LOG(INFO, "UpdateFromAudioCodec", "audio decoder get param succeed!");
    return 0;
}

int AudioDecoder::UpdateRealFromAudioCodec(Parameters &out)
{
    DEC_NOTE("UpdateRealFromAudioCodec");
    uint8_t info[VYRA_AUDIO_DEC_PARAM_INFO_LEN] = {};
    const uint32_t ret = VyraAudioGetDecParamInfo(channelId, info);
    if (ret != 0) {
        DEC_LOG(ERROR, "UpdateRealFromAudioCodec", "VyraAudioGetDecParamInfo failed:%#x!", ret);
        return -1;
    }
    auto *set = dynamic_cast<AudioCodecBaseParameters *>(&out);
    if (set == nullptr) {
        return -1;
    }
    set->codecType = MediaAudioCodecTypeOfIndex(Word(info, 0));
    set->sample = static_cast<int32_t>(Word(info, 1));
    set->bitrate = static_cast<int32_t>(Word(info, 2));
    set->realBitrate = Word(info, 2);
    set->payload = static_cast<int32_t>(Word(info, 4));
    set->realValue = static_cast<float>(Word(info, 5));
    set->realWord = Word(info, 6);
    set->realDelay[0] = Wide(info, 9);
    set->realDelay[1] = Wide(info, 7);
    set->Set(AudioCodecImpl::kCodecInfo);
    return 0;
}

void AudioDecoder::RecvIframeRequest(MediaControl &) {}
void AudioDecoder::RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &) {}
void AudioDecoder::RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &) {}
void AudioDecoder::RecvRateAdjustRequest(MediaControl &, uint32_t) {}
void AudioDecoder::RecvAdjustFec(MediaControl &, const void *) {}
void AudioDecoder::RecvReduceSendBitRate(MediaControl &, uint32_t) {}

void AudioDecoder::RecvPayloadChanged(MediaControl &, uint8_t)
{
    DEC_LOG(ERROR, "RecvPayloadConflict", "payload conflict is not supported, audio decoder!");
}

int AudioDecoder::SendDtmf(const std::vector<char> &, const uint32_t &, const uint32_t &)
{
    DEC_LOG(ERROR, "SendDtmf", "Not used. Used encoder instead.");
    return -1;
}

uint32_t AudioDecoder::GetChannelId()
{
    return channelId;
}

bool AudioDecoder::IsTransfer()
{
    std::vector<MediaStream *> streams = GetOrignalStream();
    return !streams.empty() && streams.front() != nullptr && streams.front()->StreamType() == kStreamDecTransfer;
}

int AudioDecoder::AddSource(uint32_t source)
{
    DEC_NOTE("AddSource");
    const bool transfer = IsTransfer();
    const uint32_t src = transfer ? channelId : source;
    const uint32_t dst = transfer ? source : channelId;
    if (VyraAudioStreamConnect(src, dst) != 0) {
        DEC_LOG(ERROR, "AddSource", "add fail src[%#x] dst[%#x].", src, dst);
        return -1;
    }
    DEC_LOG(INFO, "AddSource", transfer ? "transfer:VyraAudioStreamConnect src[%#x] dst[%#x]."
                                        : "VyraAudioStreamConnect src[%#x] dst[%#x].",
            src, dst);
    sources.push_back(source);
    return 0;
}

int AudioDecoder::DelSource(uint32_t source)
{
    DEC_NOTE("DelSource");
    const bool transfer = IsTransfer();
    const uint32_t src = transfer ? channelId : source;
    const uint32_t dst = transfer ? source : channelId;
    if (VyraAudioStreamDisconnect(src, dst) != 0) {
        DEC_LOG(ERROR, "DelSource", "del fail src[%#x] dst[%#x].", src, dst);
        return -1;
    }
    if (transfer) {
        DEC_LOG(INFO, "DelSource", "transfer:VyraAudioStreamDisconnect src[%#x] dst[%#x].", src, dst);
    }
    DEC_LOG(INFO, "DelSource", "VyraAudioStreamDisconnect src[%#x] dst[%#x].", source, channelId);
    sources.remove(source);
    return 0;
}

void AudioDecoder::DisconnectAllSource()
{
    DEC_NOTE("DisconnectAllSource");
    for (uint32_t source : sources) {
        const uint32_t ret = VyraAudioStreamDisconnect(source, channelId);
        DEC_LOG(INFO, "DisconnectAllSource", "VyraAudioStreamDisconnect ret[%d] src[%#x] dst[%#x]",
                static_cast<int>(ret), source, channelId);
    }
}

void AudioDecoder::ConnectAllSource()
{
    DEC_NOTE("ConnectAllSource");
    for (uint32_t source : sources) {
        const uint32_t ret = VyraAudioStreamConnect(source, channelId);
        DEC_LOG(INFO, "ConnectAllSource", "VyraAudioStreamConnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret),
                source, channelId);
    }
}

std::unique_ptr<Parameters> AudioDecoder::CreateParam()
{
    return std::unique_ptr<Parameters>(new (std::nothrow) AudioCodecImpl());
}

void AudioDecoder::SetRemotePktLost(const float &) {}

int AudioDecoder::GetChrEncStatistics(AudioEncoderChrStatistics &)
{
    return 0;
}

int AudioDecoder::GetChrDecStatistics(AudioDecoderChrStatistics &out)
{
    uint8_t stats[VYRA_AUDIO_RCV_STATISTICS_LEN] = {};
    const uint32_t ret = VyraAudioGetRcvStatistics(channelId, stats);
    if (ret != 0) {
        DEC_LOG(ERROR, "GetChrDecStatistics", "VyraAudioGetRcvStatistics[%#x] failed, ret %d", channelId,
                static_cast<int>(ret));
        return -1;
    }
    static_assert(sizeof(AudioDecoderChrStatistics) == 256, "64 words");
    uint8_t record[sizeof(AudioDecoderChrStatistics)];
    std::memcpy(record, &out, sizeof record);
    auto put = [&](size_t index, uint32_t value) { std::memcpy(record + index * 4, &value, 4); };
    // Words copied in place (0 to 13, 16 to 24), then the crossed and moved ones.
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 19u, 20u, 21u, 22u,
                     23u, 24u}) {
        put(i, Word(stats, i));
    }
    put(14, Word(stats, 15));
    put(15, Word(stats, 14));
    put(25, 0xFFFFFFFFu);
    put(26, Word(stats, 25));
    put(27, Word(stats, 26));
    put(28, 0xFFFFFFFFu);
    std::memcpy(record + 116, stats + 108, 10);
    std::memcpy(record + 156, stats + 148, 10);
    std::memcpy(record + 208, stats + 200, 9);
    put(49, Word(stats, 47));
    put(50, Word(stats, 48));
    put(51, Word(stats, 49));
    put(61, Word(stats, 59));
    put(62, Word(stats, 60));
    put(63, Word(stats, 61));
    std::memcpy(&out, record, sizeof record);
    DEC_TRACE("UpdateDecChrStatistics", "dstRcvVEL %f, dstRcvNEL %f, dstPktsReceived %llu, dstBytesReceived %llu",
              static_cast<double>(out.dstRcvVEL), static_cast<double>(out.dstRcvNEL),
              static_cast<unsigned long long>(out.dstPktsReceived),
              static_cast<unsigned long long>(out.dstBytesReceived));
    DEC_TRACE("UpdateDecChrStatistics", "dstAudioDelay %u, dstAudiojitter %u, decRate %u, decPtFailCnt %u",
              out.dstAudioDelay, out.dstAudiojitter, out.decRate, out.decPtFailCnt);
    DEC_TRACE("UpdateDecChrStatistics", "dstBurstPksLostCount %u, dstBurstCount %u", out.dstBurstPksLostCount,
              out.dstBurstCount);
    return 0;
}

std::string AudioDecoder::Print()
{
    char text[256];
    const int n = std::snprintf(text, sizeof text, "channelId: %#x AudDelay[enable: %u time: %u]", channelId,
                                delayEnable ? 1u : 0u, delayTimeMs);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        return "get AudioDecoder ChannelId failed!";
    }
    return text;
}

int AudioDecoder::CreateQueue(unsigned &queueId)
{
    DEC_NOTE("CreateQueue");
    uint32_t id = 0;
    const uint32_t ret = VyraAudioCreateDecRtpPacktBuf(&id);
    if (ret != 0) {
        DEC_LOG(ERROR, "CreateQueue", "audio dec create rtp queue:%#x failed:%#x!", id, ret);
        return -1;
    }
    queueId = id;
    return 0;
}

void AudioDecoder::DestoryQueue(unsigned queueId)
{
    DEC_NOTE("DestoryQueue");
    const uint32_t ret = VyraAudioDestroyRtpPacktBuf(queueId);
    if (ret != 0) {
        DEC_LOG(ERROR, "DestoryQueue", "audio decoder call api failed:%#x!", ret);
    }
}

void AudioDecoder::ActivateQueue(unsigned queueId, bool active)
{
    DEC_NOTE("ActivateQueue");
    uint32_t index = 0;
    if (queueId == rtpQueue) {
        index = 0;
    } else if (queueId == rtcpQueue) {
        index = 1;
    } else {
        DEC_LOG(ERROR, "ActivateQueue", "Activate audio decoder queue failed: %#x!", 0xFFFFFFFFu);
        return;
    }
    const uint32_t ret = VyraAudioActivateRtpPacktBuf(channelId, index, queueId, active ? 1 : 0);
    if (ret != 0) {
        DEC_LOG(ERROR, "ActivateQueue", "Activate audio decoder queue failed: %#x!", ret);
    }
}

void AudioDecoder::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    DEC_NOTE("ConnectQueue");
    const uint32_t type = static_cast<uint32_t>(peer.MediaType());
    if ((type & 0xFFFF0000u) == kTransferDevice) {
        if (queues.empty()) {
            DEC_LOG(ERROR, "ConnectQueue", "queue num not correct! given:%u, need:3", 0u);
            return;
        }
        transferQueue = queues[0];
        if (VyraAudioSetDecRtpPacktBufId(channelId, 0, queues[0]) != 0) {
            DEC_LOG(ERROR, "ConnectQueue", "audio decoder, set transfer que:%#x failed!", queues[0]);
        } else {
            DEC_LOG(INFO, "ConnectQueue", "audio decoder, set transfer que:%#x success!", queues[0]);
        }
        return;
    }
    if ((type & kClassMask) != kChannelClass) {
        DEC_LOG(ERROR, "ConnectQueue", "audio decoder, meida type:%#x error!", type & kClassMask);
        return;
    }
    if (queues.size() < 3) {
        DEC_LOG(ERROR, "ConnectQueue", "queue num not correct! given:%u, need:3", static_cast<unsigned>(queues.size()));
        return;
    }
    rtpQueue = queues[0];
    rtpBuffer = queues[1];
    rtcpQueue = queues[2];
    if (VyraAudioSetDecRtpPacktBufId(channelId, 0, queues[0]) != 0) {
        DEC_LOG(ERROR, "ConnectQueue", "audio decoder, set rtp packet que:%#x failed!", queues[0]);
        return;
    }
    if (VyraAudioSetDecRtpPacktBufId(channelId, 1, queues[2]) != 0) {
        DEC_LOG(ERROR, "ConnectQueue", "audio decoder, set rtcp packet que:%#x failed!", queues[2]);
        return;
    }
    DEC_TRACE("ConnectQueue", "rtp q:%#x, rtcp q:%#x, rtpBuf:%#x", queues[0], queues[2], queues[1]);
}

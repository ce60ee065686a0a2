#include "video_decoder.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "media_capability.h"
#include "media_config.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "media_stream.h"
#include "rtp_channel_interface.h"
#include "video_codec_chr_statistics.h"
#include "video_codec_notify.h"
#include "vyra_os_queue.h"

namespace {

const char *const kFile = "VideoDecoder";
const char *const kModule = "MCServer";
constexpr uint32_t kMediaWhiteboard = 0x1070000;
constexpr uint32_t kMediaAuxChannel = 0x3010000;

#define DEC_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)
#define DEC_NOTE(function) InvokeNote note_(kFile, function, __LINE__, 2000)

template <typename T> T At(const uint8_t *record, size_t offset)
{
    T value{};
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

} // namespace

VideoDecoder::VideoDecoder(IMedia &media) : MediaControl(media, 32) {}

VideoDecoder::~VideoDecoder()
{
    DEC_NOTE("~VideoDecoder");
    currentUsingParam = nullptr;
    paramSets.clear();
    // Both queue ids go back to the engine, also when they were never set.
    (void)VyraVideoBuffDestroyQueue(secondQueueId);
    (void)VyraVideoBuffDestroyQueue(inputQueueId);
    if (auxChannelQueueId != 0) {
        (void)VyraVideoBuffDestroyQueue(auxChannelQueueId);
    }
}

void *VideoDecoder::Interfaces()
{
    return static_cast<VideoCodecInterface *>(this);
}

std::unique_ptr<Parameters> VideoDecoder::CreateParam()
{
    return std::make_unique<VideoCodecParameters>();
}

int32_t VideoDecoder::EngineCodecType(int32_t codecType, int32_t codecDeviceType)
{
    const int32_t bit = codecDeviceType & 1;
    if (codecType == 0) {
        return 9;
    }
    if (codecType >= 1 && codecType <= 3) {
        return 7 + bit;
    }
    if (codecType >= 4 && codecType <= 7) {
        return 11 + bit;
    }
    return -1;
}

uint32_t VideoDecoder::StreamTypeCode(uint32_t streamType)
{
    switch (streamType) {
    case 0x4020000:
    case 0x41e0000: return 0;
    case 0x4040000:
    case 0x4060000: return 1;
    case 0x4160000: return 2;
    default: return 3;
    }
}

uint32_t VideoDecoder::GetStrmType()
{
    std::vector<MediaStream *> streams = GetOrignalStream();
    if (streams.empty() || streams.front() == nullptr) {
        return 3;
    }
    return StreamTypeCode(static_cast<uint32_t>(streams.front()->StreamType()));
}

int VideoDecoder::UpdateParam()
{
    if (isVirtual) {
        return 0;
    }
    if (currentUsingParam == nullptr) {
        DEC_LOG(ERROR, "UpdateParam", "currentUsingParam not exist.");
        return -1;
    }
    DEC_NOTE("UpdateParam");
    const VideoCodecParameters &p = *currentUsingParam;
    const int32_t engineType = EngineCodecType(p.codecType, p.codecDeviceType);
    if (engineType < 0) {
        DEC_LOG(ERROR, "UpdateParam", "Unkown codec type %d", p.codecType);
        return -1;
    }
    VyraVideoDecParam record{};
    record.codecType = static_cast<uint32_t>(engineType);
    record.payloadType = p.payload;
    record.width = p.resolution.width;
    record.height = p.resolution.height;
    record.secType = p.codecType != 0 ? static_cast<uint32_t>(p.fec) : 0;
    record.isSvc = p.isSvc ? 1 : 0;
    record.strmTyp = GetStrmType();
    record.transType = 0;
    int result = VyraVideoDecoderSetParam(decoderEngineNo, &record);
    if (result != 0) {
        DEC_LOG(ERROR, "UpdateParam", "VyraVideoDecoderSetParam error:ret[%#x], decoderEngineNo %u.",
                static_cast<unsigned>(result), decoderEngineNo);
        return -1;
    }
    secType = record.secType;
    return 0;
}

int VideoDecoder::ApplyParam(Parameters &in)
{
    if (isVirtual) {
        return 0;
    }
    auto *given = dynamic_cast<VideoCodecParameters *>(&in);
    if (in.IsSet(VideoCodecParameters::kPayload)) {
        std::unique_ptr<VideoCodecParameters> fresh(new (std::nothrow) VideoCodecParameters());
        if (fresh == nullptr) {
            DEC_LOG(ERROR, "SetParam", "new param is null.");
            return -1;
        }
        if (currentUsingParam != nullptr) {
            *fresh = *currentUsingParam;
        }
        in.CopyTo(*fresh);
        auto found = paramSets.end();
        for (auto it = paramSets.begin(); it != paramSets.end(); ++it) {
            if ((*it)->payload == fresh->payload) {
                found = it;
                break;
            }
        }
        VideoCodecParameters *added = fresh.get();
        if (found != paramSets.end()) {
            if (!fresh->IsSet(VideoCodecParameters::kFec) && (*found)->IsSet(VideoCodecParameters::kFec)) {
                fresh->fec = (*found)->fec;
                fresh->Set(VideoCodecParameters::kFec);
            }
            if (found->get() == currentUsingParam) {
                currentUsingParam = added;
                (void)UpdateParam();
            }
            paramSets.erase(found);
        }
        paramSets.push_back(std::move(fresh));
        if (currentUsingParam == nullptr) {
            currentUsingParam = added;
            return UpdateParam();
        }
        return 0;
    }
    if (in.IsSet(VideoCodecParameters::kWinHandle)) {
        const uint32_t window = given != nullptr ? given->winHandle : 0;
        const bool output = given != nullptr && given->isSupportWindowOutput;
        VyraVideoDecParamEx record{};
        std::memcpy(record.bytes, &window, sizeof window);
        record.bytes[4] = output ? 1 : 0;
        int result = VyraVideoDecoderSetParamEx(decoderEngineNo, &record);
        if (result != 0) {
            DEC_LOG(ERROR, "SetParam", "VyraVideoDecoderSetParamEx error:ret[%#x], decoderEngineNo %u.",
                    static_cast<unsigned>(result), decoderEngineNo);
            return -1;
        }
        return 0;
    }
    for (auto &set : paramSets) {
        in.CopyTo(*set);
    }
    return UpdateParam();
}

void VideoDecoder::SetParam(Parameters &params)
{
    (void)ApplyParam(params);
}

int VideoDecoder::SetCodecParam(Parameters &params)
{
    return ApplyParam(params);
}

void VideoDecoder::SelectPayload(uint32_t payload)
{
    for (auto &set : paramSets) {
        if (set->payload == payload && set.get() != currentUsingParam) {
            currentUsingParam = set.get();
            (void)UpdateParam();
            return;
        }
    }
}

void VideoDecoder::SwitchPayload(int32_t payload)
{
    SelectPayload(static_cast<uint32_t>(payload));
}

void VideoDecoder::RecvPayloadChanged(MediaControl &, uint8_t payloadType)
{
    // The channel reports an RTP payload type: 8 bits, widened for the comparison.
    SelectPayload(payloadType);
}

int VideoDecoder::UpdateFromVideoCodec(Parameters &out)
{
    if (currentUsingParam == nullptr) {
        return -1;
    }
    auto *target = dynamic_cast<VideoCodecParameters *>(&out);
    if (target == nullptr) {
        return -1;
    }
    const VideoCodecParameters &c = *currentUsingParam;
    VideoCodecParameters fresh;
    fresh.codecType = c.codecType;
    fresh.Set(VideoCodecParameters::kCodecType);
    fresh.resolution = c.resolution;
    fresh.Set(VideoCodecParameters::kResolution);
    fresh.frameRate = c.frameRate;
    fresh.Set(VideoCodecParameters::kFrameRate);
    fresh.bitRate = c.bitRate;
    fresh.Set(VideoCodecParameters::kBitRate);
    fresh.payload = c.payload;
    fresh.Set(VideoCodecParameters::kPayload);
    fresh.fec = c.fec;
    fresh.Set(VideoCodecParameters::kFec);
    fresh.effectPriority = c.effectPriority;
    fresh.Set(VideoCodecParameters::kEffectPriority);
    *target = fresh;
    return 0;
}

void VideoDecoder::GetDecodeResolution(VideoResolution &out)
{
    out = {decodedResolution.width, decodedResolution.height};
}

void VideoDecoder::FillFromStatus(const VyraVideoDecStatus &status, VideoCodecParameters &out)
{
    VideoCodecParameters fresh;
    fresh.resolution = {decodedResolution.width, decodedResolution.height};
    fresh.Set(VideoCodecParameters::kResolution);
    fresh.frameRate = static_cast<uint32_t>(status.frameRate);
    fresh.Set(VideoCodecParameters::kFrameRate);
    fresh.bitRate = status.bitRate;
    fresh.Set(VideoCodecParameters::kBitRate);
    fresh.profile = status.profile;
    fresh.Set(VideoCodecParameters::kProfile);
    fresh.payload = status.payloadType;
    fresh.Set(VideoCodecParameters::kPayload);
    if (currentUsingParam != nullptr) {
        int32_t codec = currentUsingParam->codecType;
        if ((codec == 1 || codec == 3) && status.profile == 66) {
            codec = 1;
        } else if ((codec == 1 || codec == 3) && status.profile == 100) {
            codec = 3;
        }
        fresh.codecType = codec;
        fresh.Set(VideoCodecParameters::kCodecType);
    }
    out = fresh;
}

int VideoDecoder::UpdateRealFromVideoCodec(Parameters &out)
{
    if (isVirtual) {
        return 0;
    }
    DEC_NOTE("UpdateRealFromVideoCodec");
    VyraVideoDecStatus status{};
    int result = VyraVideoDecoderGetStatus(decoderEngineNo, &status);
    if (result != 0) {
        DEC_LOG(ERROR, "UpdateRealFromVideoCodec", "VyraVideoDecoderGetstatus failed:%#x.",
                static_cast<unsigned>(result));
        return -1;
    }
    auto *target = dynamic_cast<VideoCodecParameters *>(&out);
    if (target == nullptr) {
        return -1;
    }
    FillFromStatus(status, *target);
    return 0;
}

int VideoDecoder::Snapshot(uint32_t queueId, uint32_t memType)
{
    if (isVirtual) {
        return 0;
    }
    DEC_NOTE("Snapshot");
    const uint32_t queue = queueId == kNone ? wbQueueId : queueId;
    if (queue == 0) {
        DEC_LOG(ERROR, "Snapshot", "Not found  queueId");
        return -1;
    }
    DEC_LOG(INFO, "Snapshot", "[Video]VyraVideoGetSnapshot begin.");
    VyraVideoSnapshotParam request{};
    request.inputId = decoderEngineNo;
    request.captureType = 2;
    if (VyraVideoGetSnapshot(&request, memType, queue) != 0) {
        DEC_LOG(ERROR, "Snapshot", "VyraVideoGetSnapshot error");
        return -1;
    }
    DEC_LOG(INFO, "Snapshot", "[Video]VyraVideoGetSnapshot end.");
    annotationQueueId = queueId;
    return 0;
}

int VideoDecoder::SetMediaPictureMode(bool antiJitter)
{
    if (isVirtual) {
        return 0;
    }
    DEC_NOTE("SetMediaPictureMode");
    DEC_LOG(INFO, "SetMediaPictureMode", "[Video]VyraVideoDecoderSetAntiJitter begin.");
    int result = VyraVideoDecoderSetAntiJitter(decoderEngineNo, antiJitter ? 1 : 0);
    if (result != 0) {
        DEC_LOG(ERROR, "SetMediaPictureMode", "Set video decoder antiJitter success error:ret[%d], decoderEngineNo %u",
                result, decoderEngineNo);
        return -1;
    }
    DEC_LOG(INFO, "SetMediaPictureMode", "Set video decoder antiJitter success, decoderEngineNo %u.", decoderEngineNo);
    return 0;
}

int VideoDecoder::SetVideoLoop(uint32_t encoderNo, bool enable)
{
    if (isVirtual) {
        return 0;
    }
    DEC_NOTE("SetVideoLoop");
    DEC_LOG(INFO, "SetVideoLoop", "[Video]SetVideoLoop begin.");
    if (enable) {
        if (VyraVideoSetStreamLoop(encoderNo, decoderEngineNo, 1, &loopHandle) != 0) {
            DEC_LOG(ERROR, "SetVideoLoop", "set stream loop failed");
            return -1;
        }
        if (VyraVideoSetStreamLoopEnable(static_cast<uint16_t>(loopHandle), 1) != 0) {
            DEC_LOG(ERROR, "SetVideoLoop", "set stream loop enable failed");
            return -1;
        }
    } else {
        if (VyraVideoSetStreamLoopEnable(static_cast<uint16_t>(loopHandle), 0) != 0) {
            DEC_LOG(ERROR, "SetVideoLoop", "set stream loop enable failed");
            return -1;
        }
        loopHandle = 0;
    }
    loopEnabled = enable;
    DEC_LOG(INFO, "SetVideoLoop", "Set video loop enable = %d", enable ? 1 : 0);
    return 0;
}

void VideoDecoder::ClearParams()
{
    currentUsingParam = nullptr;
    paramSets.clear();
}

std::vector<Observer<IMediaControl> *> VideoDecoder::ObserverSnapshot()
{
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    return GetObservers();
}

void VideoDecoder::RecvAuxAnnoCapReady()
{
    DEC_NOTE("RecvAuxAnnoCapReady");
    for (Observer<IMediaControl> *observer : ObserverSnapshot()) {
        auto *notify = dynamic_cast<VideoDecoderNotify *>(observer);
        if (notify != nullptr) {
            notify->RecvAuxAnnoCapReady();
        }
    }
}

void VideoDecoder::RecvDecodeStatus(const VideoDecodeStatus &size, uint32_t frameRate)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    decodedResolution = size;
    decodedFrameRate = frameRate;
    for (Observer<IMediaControl> *observer : ObserverSnapshot()) {
        auto *notify = dynamic_cast<VideoDecoderNotify *>(observer);
        if (notify != nullptr) {
            notify->RecvDecoderStatus(*this, true);
        }
    }
}

void VideoDecoder::RecvKeyFrameRequest()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    for (Observer<IMediaControl> *observer : ObserverSnapshot()) {
        auto *notify = dynamic_cast<VideoDecoderNotify *>(observer);
        if (notify != nullptr) {
            notify->RecvDecoderframeRequest(*this);
        }
    }
    ++keyFrameRequestCount;
}

void VideoDecoder::RecvDecoderRecreateReq()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    std::vector<MediaStream *> streams = GetOrignalStream();
    if (streams.empty() || streams.front() == nullptr) {
        DEC_LOG(ERROR, "RecvDecoderRecreateReq", "GetOrignalStream error");
        return;
    }
    MediaControl *rtp = streams.front()->GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtp == nullptr) {
        DEC_LOG(ERROR, "RecvDecoderRecreateReq", "get rtp error");
        return;
    }
    auto *channel = static_cast<RtpInterface *>(rtp->Interfaces());
    if (channel == nullptr) {
        DEC_LOG(ERROR, "RecvDecoderRecreateReq", "Get RtpInterface failed.");
        return;
    }
    if (currentUsingParam == nullptr) {
        DEC_LOG(ERROR, "RecvDecoderRecreateReq", "currentUsingParam is nullptr!");
        return;
    }
    (void)channel->UpdateVideoPro(static_cast<uint8_t>(currentUsingParam->payload & 0xFFu));
}

int VideoDecoder::SetAnnotStatus(uint32_t direction, bool enable)
{
    if (isVirtual) {
        return 0;
    }
    DEC_LOG(INFO, "SetAnnotStatus", "SetAnnotStatus decoderEngineNo %d, dir %d, enable %d",
            static_cast<int>(decoderEngineNo), static_cast<int>(direction), enable ? 1 : 0);
    if (!enable && annotationQueueId != kNone) {
        (void)VyraVideoBuffDestroyQueue(annotationQueueId);
    }
    int result = VyraVideoSetAnnotationStatus(static_cast<uint16_t>(decoderEngineNo), direction, enable ? 1 : 0);
    if (result != 0) {
        DEC_LOG(ERROR, "SetAnnotStatus", "VyraVideoSetAnnotationStatus failed, [%d]", result);
        return -1;
    }
    return 0;
}

void VideoDecoder::SetVirtualCodec()
{
    DEC_LOG(INFO, "SetVirtualCodec", "video dec %u set virtual, destroy", decoderEngineNo);
    OnDestroy();
    isVirtual = true;
}

int VideoDecoder::GetChrDecStatistics(VideoDecoderChrStatistics &out)
{
    if (decoderEngineNo == kNone) {
        DEC_LOG(WARN, "GetChrDecStatistics", "Decoder has not been open.");
        return -1;
    }
    VyraVideoDecChrStatistics engine{};
    int result = VyraVideoDecoderGetChrStatistics(decoderEngineNo, &engine);
    if (result != 0) {
        DEC_LOG(ERROR, "GetChrDecStatistics", "VyraVideoDecoderGetChrStatistics fail ret %d[%d].", result,
                static_cast<int>(decoderEngineNo));
        return -1;
    }
    uint64_t period = static_cast<uint64_t>(static_cast<uint32_t>(MediaConfigGetIntValue("Nms.CHR.CHRCollectPeriod")));
    if (period == 0) {
        period = 300;
    }
    const auto *r = reinterpret_cast<const uint8_t *>(&engine);
    out = VideoDecoderChrStatistics{};
    out.imageWidth = At<uint32_t>(r, 0);
    out.imageHeight = At<uint32_t>(r, 4);
    out.meanDecodeDelay = At<uint16_t>(r, 128);
    out.currentDecodeDelay = At<uint32_t>(r, 20);
    out.maxChannelDecodeDelay = At<uint32_t>(r, 8);
    out.minChannelDecodeDelay = At<uint32_t>(r, 12);
    out.meanChannelDecodeDelay = At<uint32_t>(r, 16);
    out.currentChannelDecodeDelay = At<uint32_t>(r, 24);
    out.codecPtError = At<uint32_t>(r, 136);
    out.decErrorCnt = At<uint32_t>(r, 28);
    out.noDecDataCnt = At<uint32_t>(r, 32);
    out.decFrameRateDuration = static_cast<uint32_t>((At<uint64_t>(r, 48) - m_decFrameCounts) / period);
    out.recvFrameRateDuration = static_cast<uint32_t>((At<uint64_t>(r, 40) - m_rcvFrameCounts) / period);
    out.secType = secType;
    out.decIFrameErrorCnt = At<uint32_t>(r, 148);
    out.decPFrameErrorCnt = At<uint32_t>(r, 144);
    out.rcvFrameCounts = At<uint64_t>(r, 40);
    out.decFrameCounts = At<uint64_t>(r, 48);
    out.decBytesOut = At<uint64_t>(r, 56);
    out.requestKeyFrameCount = At<uint32_t>(r, 80);
    out.rcvFirFrameCount = At<uint64_t>(r, 64);
    out.rcvRedBytes = At<uint64_t>(r, 72);
    out.decOverTimeCnt = At<uint16_t>(r, 130);
    out.decDelayOverTimeCnt = At<uint32_t>(r, 132);
    out.channelDecodeOverTimeCnt = At<uint64_t>(r, 88);
    out.decNonKeyFrameSize = At<uint64_t>(r, 96);
    out.decNonKeyFrameCnt = At<uint64_t>(r, 104);
    out.decKeyFrameSize = At<uint64_t>(r, 112);
    out.decKeyFrameCnt = At<uint64_t>(r, 120);
    out.decOver200msCnt = At<uint64_t>(r, 152);
    out.decOver400msCnt = At<uint64_t>(r, 160);
    out.decOver650msCnt = At<uint64_t>(r, 168);
    out.decOverTime = At<uint64_t>(r, 176);
    out.decOverTimeDuration = (out.decOverTime - m_decOverTime) / period;
    const uint64_t overCount = out.decOver200msCnt + out.decOver400msCnt + out.decOver650msCnt;
    out.decOverCountDuration = (overCount - m_decOverCnt) / period;
    m_rcvFrameCounts = out.rcvFrameCounts;
    m_decFrameCounts = out.decFrameCounts;
    m_decOverTime = out.decOverTime;
    m_decOverCnt = overCount;
    DEC_LOG(INFO, "GetChrDecStatistics",
            "video dec param: imageWidth %u imageHeight %u meanDecodeDelay %u currentDecodeDelay %u "
            "maxChannelDecodeDelay %u minChannelDecodeDelay %u meanChannelDecodeDelay %u currentChannelDecodeDelay %u",
            out.imageWidth, out.imageHeight, out.meanDecodeDelay, out.currentDecodeDelay, out.maxChannelDecodeDelay,
            out.minChannelDecodeDelay, out.meanChannelDecodeDelay, out.currentChannelDecodeDelay);
    DEC_LOG(INFO, "GetChrDecStatistics",
            "codecPtError %u decErrorCnt %u noDecDataCnt %u decFrameRateDuration %u recvFrameRateDuration %u "
            "secType %u decIFrameErrorCnt %u decPFrameErrorCnt %u",
            out.codecPtError, out.decErrorCnt, out.noDecDataCnt, out.decFrameRateDuration, out.recvFrameRateDuration,
            out.secType, out.decIFrameErrorCnt, out.decPFrameErrorCnt);
    DEC_LOG(INFO, "GetChrDecStatistics",
            "rcvFrameCounts %lu decFrameCounts %lu decBytesOut %lu requestKeyFrameCount %lu rcvFirFrameCount %lu "
            "rcvRedBytes %lu decOverTimeCnt %lu decDelayOverTimeCnt %lu channelDecodeOverTimeCnt %lu",
            static_cast<unsigned long>(out.rcvFrameCounts), static_cast<unsigned long>(out.decFrameCounts),
            static_cast<unsigned long>(out.decBytesOut), static_cast<unsigned long>(out.requestKeyFrameCount),
            static_cast<unsigned long>(out.rcvFirFrameCount), static_cast<unsigned long>(out.rcvRedBytes),
            static_cast<unsigned long>(out.decOverTimeCnt), static_cast<unsigned long>(out.decDelayOverTimeCnt),
            static_cast<unsigned long>(out.channelDecodeOverTimeCnt));
    DEC_LOG(INFO, "GetChrDecStatistics",
            "decNonKeyFrameSize %lu decNonKeyFrameCnt %lu decKeyFrameSize %lu decKeyFrameCnt %lu decOver200msCnt %lu "
            "decOver400msCnt %lu decOver650msCnt %lu decOverTime %lu decOverTimeDuration %lu decOverCountDuration %lu",
            static_cast<unsigned long>(out.decNonKeyFrameSize), static_cast<unsigned long>(out.decNonKeyFrameCnt),
            static_cast<unsigned long>(out.decKeyFrameSize), static_cast<unsigned long>(out.decKeyFrameCnt),
            static_cast<unsigned long>(out.decOver200msCnt), static_cast<unsigned long>(out.decOver400msCnt),
            static_cast<unsigned long>(out.decOver650msCnt), static_cast<unsigned long>(out.decOverTime),
            static_cast<unsigned long>(out.decOverTimeDuration), static_cast<unsigned long>(out.decOverCountDuration));
    DEC_LOG(INFO, "GetChrDecStatistics", "m_rcvFrameCounts %lu, m_decFrameCounts %lu, m_decOverTime %lu, m_decOverCnt %lu",
            static_cast<unsigned long>(m_rcvFrameCounts), static_cast<unsigned long>(m_decFrameCounts),
            static_cast<unsigned long>(m_decOverTime), static_cast<unsigned long>(m_decOverCnt));
    return 0;
}

int VideoDecoder::OnCreate()
{
    DEC_NOTE("OnCreate");
    int result = VyraVideoDecoderCreate(&decoderEngineNo);
    if (result != 0 && !isVirtual) {
        DEC_LOG(ERROR, "OnCreate", "VyraVideoDecoderCreate error[%#x]", static_cast<unsigned>(result));
        return -1;
    }
    SetStatus(CONTROL_CREATED);
    isSupportVideoCallback = MediaGetCapability("is_support_videocallback") != 0;
    return 0;
}

int VideoDecoder::OnStart(MediaStream *stream)
{
    if (isVirtual) {
        return 0;
    }
    DEC_NOTE("OnStart");
    if (decoderEngineNo == kNone) {
        DEC_LOG(ERROR, "OnStart", "Not found decoder engineNo.");
        return -1;
    }
    if (currentUsingParam == nullptr) {
        DEC_LOG(ERROR, "OnStart", "Decoder param not set.");
        return -1;
    }
    if (ControlStatus() == CONTROL_RUNNING) {
        DEC_LOG(WARN, "OnStart", "Decoder has been started.");
        return 0;
    }
    if (VyraVideoDecoderStart(decoderEngineNo) != 0) {
        DEC_LOG(ERROR, "OnStart", "VyraVideoDecoderStart error, decoderEngineNo %u.", decoderEngineNo);
        return -1;
    }
    MediaControl *front = stream != nullptr ? stream->PrevControl(*this) : nullptr;
    if (front != nullptr) {
        Listen(*front);
    }
    SetStatus(CONTROL_RUNNING);
    return 0;
}

int VideoDecoder::OnStop(MediaStream *)
{
    if (isVirtual) {
        return 0;
    }
    DEC_NOTE("OnStop");
    if (decoderEngineNo == kNone) {
        DEC_LOG(WARN, "OnStop", "Decoder has not been open.");
        return 0;
    }
    if (ControlStatus() != CONTROL_RUNNING) {
        DEC_LOG(WARN, "OnStop", "Decoder has been stop.");
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (VyraVideoDecoderStop(decoderEngineNo) != 0) {
        DEC_LOG(ERROR, "OnStop", "VyraVideoDecoderStop failed, decoderEngineNo %u.", decoderEngineNo);
        return 0;
    }
    SetStatus(CONTROL_STOPPED);
    return 0;
}

void VideoDecoder::OnDestroy()
{
    DEC_NOTE("OnDestroy");
    if (decoderEngineNo != kNone) {
        (void)VyraVideoDecoderDelete(decoderEngineNo);
        decoderEngineNo = kNone;
    }
    if (wbQueueId != 0) {
        (void)OsShmAdvancedDestroyQueue(wbQueueId, kModule);
        wbQueueId = 0;
    }
}

int VideoDecoder::CreateQueue(unsigned &queueId)
{
    if (isSupportVideoCallback) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        queueId = (static_cast<uint32_t>(ms) << 8) | (GetControlId() & 0xFFu);
        return 0;
    }
    OsShmQueueDesc desc{};
    std::snprintf(desc.name, sizeof desc.name, "VDec_");
    desc.sizeClass = 1;
    desc.count = 500;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0 || OsShmAdvancedInitQueue(id, kModule) != 0) {
        DEC_LOG(ERROR, "CreateQueue", "create queue failed.");
        return -1;
    }
    queueId = id;
    return 0;
}

void VideoDecoder::DestoryQueue(unsigned queueId)
{
    if (!isSupportVideoCallback) {
        (void)OsShmAdvancedDestroyQueue(queueId, kModule);
    }
}

void VideoDecoder::ActivateQueue(unsigned queueId, bool active)
{
    if (isSupportVideoCallback) {
        return;
    }
    if (OsShmAdvancedActivateQueue(queueId, active ? 1 : 0) != 0) {
        DEC_LOG(ERROR, "ActivateQueue", "OsShmAdvancedActivateQueue failed, queueId %#x, isRun %d.", queueId,
                active ? 1 : 0);
    }
}

void VideoDecoder::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    if (isVirtual) {
        return;
    }
    DEC_NOTE("ConnectQueue");
    const auto type = static_cast<uint32_t>(peer.MediaType());
    if (type == kMediaChannelRtp) {
        if (queues.size() < 2) {
            DEC_LOG(ERROR, "ConnectQueue", "queue num not correct! given:%u, need:2",
                    static_cast<unsigned>(queues.size()));
            return;
        }
        inputQueueId = queues[0];
        int result = VyraVideoDecoderSetQueHandle(decoderEngineNo, queues[0]);
        if (result != 0) {
            DEC_LOG(ERROR, "ConnectQueue", "Connect queueId %#x failed, decoderEngineNo %u, ret %#x.", queues[0],
                    decoderEngineNo, static_cast<unsigned>(result));
            return;
        }
        secondQueueId = queues[1];
        DEC_LOG(INFO, "ConnectQueue", "dec=%u", decoderEngineNo);
    } else if (type == kMediaWhiteboard) {
        if (queues.empty()) {
            return;
        }
        wbQueueId = queues[0];
        (void)OsShmAdvancedInitQueue(queues[0], kModule);
    } else if (type == kMediaVideoEnc) {
        if (queues.empty()) {
            return;
        }
        int result = VyraVideoDecoderSetQueHandle(decoderEngineNo, queues[0]);
        if (result != 0) {
            DEC_LOG(ERROR, "ConnectQueue", "Connect queueId %#x failed, decoderEngineNo %u, ret %#x.", queues[0],
                    decoderEngineNo, static_cast<unsigned>(result));
            return;
        }
        inputQueueId = queues[0];
    } else if (type == kMediaAuxChannel) {
        if (!queues.empty()) {
            auxChannelQueueId = queues[0];
        }
    }
}

std::string VideoDecoder::Print()
{
    if (currentUsingParam == nullptr) {
        return "Param is null.\r\n";
    }
    const VideoCodecParameters &p = *currentUsingParam;
    char text[512];
    int used = std::snprintf(text, sizeof text,
                             "%-20s: %-10u %-20s: %-10d %-20s: %-10d\r\n%-20s: %-10d %-20s: %-10u %-20s: %-10u\r\n",
                             "VideoEngineNo", decoderEngineNo, "CodecType", p.codecType, "[Video]StreamType",
                             static_cast<int>(GetStrmType()), "Payload", static_cast<int>(p.payload), "Width",
                             p.resolution.width, "Height", p.resolution.height);
    if (used < 0 || static_cast<size_t>(used) >= sizeof text) {
        return "get VideoDecoder Param failed!";
    }
    int more = std::snprintf(text + used, sizeof text - used, "%-20s: %-10u %-20s: %-10u %-20s: %-10u\r\n",
                             "FrameRate", p.frameRate, "BitRate", p.bitRate, "IframeReqCnt", keyFrameRequestCount);
    if (more < 0 || static_cast<size_t>(used + more) >= sizeof text) {
        return "get VideoDecoder bitrate Param failed!";
    }
    return text;
}

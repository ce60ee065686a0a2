#include "video_encoder_manager.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "media_control.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_stream.h"
#include "video_codec_notify.h"
#include "video_encoder.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "VideoEncoderManager";

#define MGR_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

struct ProfileRow {
    int32_t h264Codec;
    uint32_t h264Profile;
    int32_t h265Codec;
    uint32_t h265Profile;
};

// By profile index; 9 where the family has no codec type for that index.
const ProfileRow kProfileRows[6] = {
    {1, 66, 9, 0}, {2, 77, 9, 0}, {3, 100, 9, 0}, {9, 0, 4, 1}, {9, 0, 5, 2}, {9, 0, 6, 3},
};

int32_t DeviceTypeOf(uint32_t engineType)
{
    static const int32_t kDeviceTypes[] = {2, 1, 2, 2, 2, 1};
    return engineType < 6 ? kDeviceTypes[engineType] : 2;
}

// The kind-5 observers of media, copied under the subject mutex.
std::vector<VideoCodecNotify *> CodecObservers(Media &media)
{
    std::vector<VideoCodecNotify *> found;
    std::lock_guard<std::recursive_mutex> guard(media.SubjectMutex());
    for (Observer<IMedia> *observer : media.GetObservers()) {
        if (observer != nullptr && observer->kind == VideoCodecNotify::kVideoCodecKind) {
            found.push_back(static_cast<VideoCodecNotify *>(observer));
        }
    }
    return found;
}

} // namespace

VideoEncoderManager::VideoEncoderManager() : Media(static_cast<int>(kMediaVideoEnc), "VideoEncoder") {}

VideoEncoderManager::~VideoEncoderManager() = default;

void *VideoEncoderManager::Interfaces()
{
    return static_cast<VideoCodecManagerInterface *>(this);
}

void VideoEncoderManager::OnRegisterMedia(const Parameters &)
{
    MGR_LOG(INFO, "OnRegisterMedia", "On register video encoder manager.");
}

void VideoEncoderManager::OnDeregisterMedia()
{
    ClearController();
}

MediaControl *VideoEncoderManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    auto *control = new (std::nothrow) VideoEncoder(*this);
    if (control == nullptr) {
        MGR_LOG(ERROR, "CreateControl", "New controller failed.");
        return nullptr;
    }
    return control;
}

void VideoEncoderManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

int VideoEncoderManager::GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel)
{
    InvokeNote note("VideoEncoder", "GetCapabilty", __LINE__, 2000);
    VyraVideoEncodeCapability cap{};
    int result = VyraVideoGetEncodeCapability(&cap);
    if (result != 0) {
        MGR_LOG(ERROR, "GetCapabilty", "call VyraVideoGetEncodeCapability err[%#x].", static_cast<unsigned>(result));
        return -1;
    }
    maxChannel = cap.maxChannel;
    for (uint32_t i = 0; i < VYRA_VIDEO_ENC_CODEC_TYPES; ++i) {
        const VyraVideoEncodeCodecCap &entry = cap.codec[i];
        if (entry.isSupport == 0) {
            continue;
        }
        for (uint32_t j = 0; j < 6; ++j) {
            if (entry.profile[j] == 0) {
                continue;
            }
            const bool h264 = i == 0 || i == 1;
            const bool h265 = i == 4 || i == 5;
            int32_t codecType = h264 ? kProfileRows[j].h264Codec : h265 ? kProfileRows[j].h265Codec : i == 2 ? 0 : 9;
            if (codecType == 9) {
                MGR_LOG(ERROR, "GetCapabilty", "GetCodecType err. codecType[%#x], profileId[%u]", i, j);
                return -1;
            }
            VideoCodecParameters p;
            p.codecType = codecType;
            p.Set(VideoCodecParameters::kCodecType);
            p.videoCodecType = static_cast<int32_t>(i);
            p.Set(VideoCodecParameters::kVideoCodecType);
            p.blocksPs = entry.blocksPs;
            p.Set(VideoCodecParameters::kBlocksPs);
            p.blockspf = entry.blockspf;
            p.Set(VideoCodecParameters::kBlockspf);
            if (h264 || h265) {
                p.maxLevel = h264 ? entry.h264MaxLevel : entry.h265MaxLevel;
                p.Set(VideoCodecParameters::kMaxLevel);
                p.profile = h264 ? kProfileRows[j].h264Profile : kProfileRows[j].h265Profile;
                p.Set(VideoCodecParameters::kProfile);
            }
            p.protocol = h264 ? 1 : h265 ? 2 : 0;
            p.Set(VideoCodecParameters::kProtocol);
            p.resolution = {entry.maxWidth, entry.maxHeight};
            p.Set(VideoCodecParameters::kResolution);
            p.bandWidth = entry.bandwidth;
            p.Set(VideoCodecParameters::kBandWidth);
            p.fecs.clear();
            for (int32_t fec = 0; fec < 3; ++fec) {
                if (entry.fec[fec] != 0) {
                    p.fecs.insert(fec);
                }
            }
            p.Set(VideoCodecParameters::kFecs);
            p.codecDeviceType = DeviceTypeOf(i);
            p.Set(VideoCodecParameters::kCodecDeviceType);
            // Kept as a capability entry: it serialises with the capability subset.
            out.push_back(static_cast<const VideoCodecCapability &>(p));
        }
    }
    return 0;
}

void VideoEncoderManager::UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &streams)
{
    // The status buffer holds eight slots: the streams are asked for in batches of eight.
    auto next = streams.begin();
    while (next != streams.end()) {
        uint8_t buffer[kStatusSlots * VYRA_VIDEO_STATUS_ENTRY_LEN] = {};
        std::map<uint32_t, uint32_t> streamOfEngine;
        uint32_t count = 0;
        for (; next != streams.end() && count < kStatusSlots; ++next, ++count) {
            const uint32_t streamId = next->first;
            MediaStream *stream = IMediaStream::QueryStreamById(streamId);
            if (stream == nullptr) {
                MGR_LOG(ERROR, "UpdateVideoCodecRealInfo", "get inst failed! streamId:%#x", streamId);
                continue;
            }
            MediaControl *control = stream->GetControl(static_cast<int>(kMediaVideoEnc));
            auto *codec = control == nullptr ? nullptr : static_cast<VideoCodecInterface *>(control->Interfaces());
            if (codec == nullptr) {
                MGR_LOG(ERROR, "UpdateVideoCodecRealInfo", "get enc control failled! streamId:%#x", streamId);
                continue;
            }
            const uint32_t engine = codec->GetEngineNo();
            std::memcpy(buffer + count * VYRA_VIDEO_STATUS_ENTRY_LEN, &engine, sizeof engine);
            streamOfEngine[engine] = streamId;
        }
        int result = VyraVideoEncoderGetStatusInfos(count, reinterpret_cast<VyraVideoSpecEncStatus *>(buffer),
                                                    sizeof buffer);
        if (result != 0) {
            MGR_LOG(ERROR, "UpdateVideoCodecRealInfo", "get status error");
            return;
        }
        for (uint32_t slot = 0; slot < count; ++slot) {
            const uint8_t *entry = buffer + slot * VYRA_VIDEO_STATUS_ENTRY_LEN;
            uint32_t engine = 0;
            std::memcpy(&engine, entry, sizeof engine);
            auto owner = streamOfEngine.find(engine);
            if (owner == streamOfEngine.end()) {
                continue;
            }
            auto target = streams.find(owner->second);
            if (target == streams.end() || target->second == nullptr) {
                continue;
            }
            bool ours = false;
            for (IMediaControl *control : GetController()) {
                auto *encoder = dynamic_cast<VideoEncoder *>(control);
                ours = ours || (encoder != nullptr && encoder->GetEngineNo() == engine);
            }
            if (!ours) {
                continue;
            }
            VyraVideoEncStatus status{};
            std::memcpy(&status, entry + 4, sizeof status);
            VideoCodecParameters fresh;
            VideoEncoderFillFromStatus(status, fresh);
            *target->second = fresh;
        }
    }
}

void VideoEncoderManager::CodecResrcInsufficientNotify(const int32_t *eventData)
{
    if (eventData == nullptr) {
        MGR_LOG(ERROR, "CodecResrcInsufficientNotify", "eventData is null");
        return;
    }
    MGR_LOG(INFO, "CodecResrcInsufficientNotify", "Macroblocks per second exceeded = %d", eventData[0]);
    MediaJson json;
    json["event"] = MediaJson(1);
    json["data"] = MediaJson(static_cast<int>(eventData[0]));
    const std::string text = json.ToStyledString();
    for (VideoCodecNotify *observer : CodecObservers(*this)) {
        observer->OnCodecResrcInsufficientNotify(text);
    }
}

void VideoEncoderManager::RecvEncoderStatus(const int32_t *eventData)
{
    if (eventData == nullptr) {
        MGR_LOG(ERROR, "RecvEncoderStatus", "eventData is null");
        return;
    }
    const auto engine = static_cast<uint32_t>(eventData[0]);
    const int32_t encStatus = eventData[1];
    MediaControl *found = nullptr;
    for (IMediaControl *control : GetController()) {
        auto *encoder = dynamic_cast<VideoEncoder *>(control);
        if (encoder != nullptr && encoder->GetEngineNo() == engine) {
            found = encoder;
            break;
        }
    }
    if (found == nullptr) {
        MGR_LOG(ERROR, "RecvEncoderStatus", "encoder no exist[%d]", eventData[0]);
        return;
    }
    std::vector<MediaStream *> streams = found->GetOrignalStream();
    if (streams.empty()) {
        MGR_LOG(ERROR, "RecvEncoderStatus", "streamList is empty");
        return;
    }
    MGR_LOG(ERROR, "RecvEncoderStatus", "encoder strNo[%d] encSt[%d]", eventData[0], encStatus);
    for (MediaStream *stream : streams) {
        MediaJson json;
        json["streamId"] = MediaJson(static_cast<unsigned>(stream->StreamId()));
        json["encStatus"] = MediaJson(static_cast<int>(encStatus));
        MGR_LOG(ERROR, "RecvEncoderStatus", "encoder strId[0x%x]", stream->StreamId());
        const std::string text = json.ToStyledString();
        for (VideoCodecNotify *observer : CodecObservers(*this)) {
            observer->OnEncoderStatusNotify(text);
        }
    }
}

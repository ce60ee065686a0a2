#include "video_decoder_manager.h"

#include <cstring>
#include <mutex>
#include <new>

#include "media_control.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "media_stream.h"
#include "video_decoder.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "VideoDecoderManager";

#define MGR_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

uint32_t U32(const uint8_t *at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Missing keys read 0.
uint32_t Lookup(const std::map<uint32_t, uint32_t> &table, uint32_t key)
{
    auto found = table.find(key);
    return found == table.end() ? 0 : found->second;
}

const std::map<uint32_t, uint32_t> &H264Profiles()
{
    static const std::map<uint32_t, uint32_t> table = {{0, 66}, {1, 77}, {2, 100}, {6, 101}};
    return table;
}

const std::map<uint32_t, uint32_t> &H265Profiles()
{
    static const std::map<uint32_t, uint32_t> table = {{3, 1}, {4, 2}, {5, 3}, {6, 4}};
    return table;
}

const std::map<uint32_t, uint32_t> &DeviceTypes()
{
    static const std::map<uint32_t, uint32_t> table = {{7, 2}, {8, 1}, {9, 2}, {10, 2}, {11, 2}, {12, 1}, {13, 1}};
    return table;
}

const std::map<uint32_t, uint32_t> &FecTypes()
{
    static const std::map<uint32_t, uint32_t> table = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    return table;
}

int32_t CapabilityCodecType(uint32_t engineType, uint32_t profileIndex)
{
    if (engineType >= 11 && engineType <= 13) {
        return profileIndex >= 3 && profileIndex <= 5 ? static_cast<int32_t>(profileIndex) + 1 : 9;
    }
    if (engineType == 7 || engineType == 8) {
        return profileIndex < 3 ? static_cast<int32_t>(profileIndex) + 1 : 9;
    }
    return engineType == 9 ? 0 : 9;
}

} // namespace

VideoDecoderManager::VideoDecoderManager() : Media(static_cast<int>(kMediaVideoDec), "VideoDecoder") {}

VideoDecoderManager::~VideoDecoderManager() = default;

void *VideoDecoderManager::Interfaces()
{
    return static_cast<VideoCodecManagerInterface *>(this);
}

void VideoDecoderManager::OnRegisterMedia(const Parameters &)
{
    MGR_LOG(INFO, "OnRegisterMedia", "On register video decoder manager.");
}

void VideoDecoderManager::OnDeregisterMedia()
{
    // The object model closes the controls first, so that each is found in the list and deleted.
    ClearController();
    decoders.clear();
}

MediaControl *VideoDecoderManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    auto *decoder = new (std::nothrow) VideoDecoder(*this);
    if (decoder == nullptr) {
        MGR_LOG(ERROR, "CreateControl", "New videoDecoder controller failed.");
        return nullptr;
    }
    decoders.push_back(decoder);
    if (deviceId == kMediaVideoDec) {
        decoder->SetVirtualCodec();
    }
    return decoder;
}

void VideoDecoderManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    for (auto it = decoders.begin(); it != decoders.end(); ++it) {
        if (static_cast<MediaControl *>(*it) == &control) {
            VideoDecoder *decoder = *it;
            decoders.erase(it);
            delete decoder;
            return;
        }
    }
    MGR_LOG(ERROR, "DestoryControl", "DestoryControl: decoderControl is null.");
}

VideoDecoder *VideoDecoderManager::Find(uint32_t decoderNo)
{
    for (VideoDecoder *decoder : decoders) {
        if (decoder->GetEngineNo() == decoderNo) {
            return decoder;
        }
    }
    return nullptr;
}

void VideoDecoderManager::RecvDecodeStatus(uint32_t decoderNo, const VideoDecodeStatus &size, uint32_t frameRate)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    VideoDecoder *decoder = Find(decoderNo);
    if (decoder != nullptr) {
        decoder->RecvDecodeStatus(size, frameRate);
    }
}

void VideoDecoderManager::RecvKeyFrameRequest(uint32_t decoderNo)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    VideoDecoder *decoder = Find(decoderNo);
    if (decoder != nullptr) {
        decoder->RecvKeyFrameRequest();
    }
}

void VideoDecoderManager::RecvDecoderRecreateReq(uint32_t decoderNo)
{
    MGR_LOG(INFO, "RecvDecoderRecreateReq", "recv dec %u recreate success.", decoderNo);
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    VideoDecoder *decoder = Find(decoderNo);
    if (decoder != nullptr) {
        decoder->RecvDecoderRecreateReq();
    }
}

int VideoDecoderManager::GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel)
{
    InvokeNote note("VideoDecoder", "GetCapabilty", __LINE__, 2000);
    VyraVideoDecodeCapability cap{};
    int result = VyraVideoGetDecodeCapability(&cap);
    if (result != 0) {
        MGR_LOG(ERROR, "GetCapabilty", "call VyraVideoGetDecodeCapability err[%#x].", static_cast<unsigned>(result));
        return -1;
    }
    maxChannel = cap.maxChannel;
    for (uint32_t b = 0; b < VYRA_VIDEO_DEC_CODEC_TYPES; ++b) {
        const VyraVideoDecodeCodecCap &entry = cap.codec[b];
        if (entry.support == 0) {
            continue;
        }
        for (uint32_t i = 0; i < 6; ++i) {
            if (entry.profiles[i] == 0) {
                continue;
            }
            VideoCodecParameters p;
            p.codecType = CapabilityCodecType(b, i);
            p.Set(VideoCodecParameters::kCodecType);
            p.blocksPs = entry.blocksPs;
            p.Set(VideoCodecParameters::kBlocksPs);
            p.resolution = {entry.maxWidth, entry.maxHeight};
            p.Set(VideoCodecParameters::kResolution);
            p.fecs.clear();
            for (uint32_t f = 0; f < 3; ++f) {
                if (entry.fecs[f] != 0) {
                    p.fecs.insert(static_cast<int32_t>(Lookup(FecTypes(), f)));
                }
            }
            p.Set(VideoCodecParameters::kFecs);
            p.codecDeviceType = static_cast<int32_t>(Lookup(DeviceTypes(), b));
            p.Set(VideoCodecParameters::kCodecDeviceType);
            p.isTile = entry.isTile != 0;
            p.Set(VideoCodecParameters::kIsTile);
            if (b == 7 || b == 8) {
                p.profile = Lookup(H264Profiles(), i);
                p.Set(VideoCodecParameters::kProfile);
                p.protocol = 1;
                p.Set(VideoCodecParameters::kProtocol);
            } else if (b >= 11) {
                p.profile = Lookup(H265Profiles(), i);
                p.Set(VideoCodecParameters::kProfile);
                p.protocol = 2;
                p.Set(VideoCodecParameters::kProtocol);
            }
            out.push_back(static_cast<const VideoCodecCapability &>(p));
        }
    }
    if (out.empty()) {
        MGR_LOG(ERROR, "GetCapabilty", "info size is 0");
        return -1;
    }
    return 0;
}

void VideoDecoderManager::UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &streams)
{
    // The request holds 32 entries: more streams are asked for in further requests of 32.
    auto next = streams.begin();
    while (next != streams.end()) {
        VyraVideoSpecDecStatus entries[kStatusSlots] = {};
        std::map<uint32_t, uint32_t> streamOfEngine;
        uint32_t count = 0;
        for (; next != streams.end() && count < kStatusSlots; ++next, ++count) {
            const uint32_t streamId = next->first;
            MediaStream *stream = IMediaStream::QueryStreamById(streamId);
            if (stream == nullptr) {
                MGR_LOG(ERROR, "UpdateVideoCodecRealInfo", "get inst failed! streamId:%#x", streamId);
                continue;
            }
            MediaControl *control = stream->GetController(static_cast<int>(kMediaVideoDec));
            auto *codec = control == nullptr ? nullptr : static_cast<VideoCodecInterface *>(control->Interfaces());
            if (codec == nullptr) {
                MGR_LOG(ERROR, "UpdateVideoCodecRealInfo", "get dec control failled! streamId:%#x", streamId);
                continue;
            }
            const uint32_t engine = codec->GetEngineNo();
            std::memcpy(entries[count].bytes, &engine, sizeof engine);
            streamOfEngine[engine] = streamId;
        }
        int result = VyraVideoDecoderGetStatusInfos(count, entries, sizeof entries);
        if (result != 0) {
            MGR_LOG(ERROR, "UpdateVideoCodecRealInfo", "get status error, ret %d", result);
            return;
        }
        for (uint32_t slot = 0; slot < count; ++slot) {
            const uint32_t engine = U32(entries[slot].bytes);
            auto owner = streamOfEngine.find(engine);
            auto target = owner == streamOfEngine.end() ? streams.end() : streams.find(owner->second);
            if (target == streams.end()) {
                MGR_LOG(ERROR, "UpdateVideoCodecRealInfo", "get mcStream %#x error",
                        owner == streamOfEngine.end() ? 0u : owner->second);
                continue;
            }
            VideoDecoder *decoder = Find(engine);
            if (decoder == nullptr || target->second == nullptr) {
                continue;
            }
            VyraVideoDecStatus status{};
            std::memcpy(&status, entries[slot].bytes + 4, sizeof status);
            decoder->FillFromStatus(status, *target->second);
        }
    }
}

#include "video_decin_manager.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "media_control.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "video_capture.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "VideoDecInManager";

#define DECIN_LOG(level, function, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

} // namespace

VideoDecInManager::VideoDecInManager() : Media(static_cast<int>(kDeviceVideoDecIn), "device_videoDecIn") {}

VideoDecInManager::~VideoDecInManager() = default;

void *VideoDecInManager::Interfaces()
{
    return static_cast<VideoDecInInterface *>(this);
}

void VideoDecInManager::OnRegisterMedia(const Parameters &)
{
    InitDeviceId();
}

void VideoDecInManager::OnDeregisterMedia()
{
    ClearController();
}

void VideoDecInManager::InitDeviceId()
{
    InvokeNote note(kFile, "InitDeviceId", __LINE__, 2000);
    uint32_t count = 0;
    (void)VyraVideoGetViCount(&count);
    if (count > kMaxPorts) {
        DECIN_LOG(ERROR, "InitDeviceId", "VyraVideoGetViCount error");
        return;
    }
    std::unique_ptr<VyraVideoInPortInfo[]> records(new (std::nothrow) VyraVideoInPortInfo[kMaxPorts]());
    if (records == nullptr) {
        return;
    }
    if (VyraVideoGetViPort(records.get(), count) != 0) {
        DECIN_LOG(ERROR, "InitDeviceId", "VyraVideoGetViPort error");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoInPortInfo &record = records[i];
        if (record.portType != kDecoderPortType) {
            continue;
        }
        // The decoder number sits above the media bits of the id: one that does not fit 8 bits
        // would name another media's device.
        if (record.decoderNo > 0xFFu) {
            DECIN_LOG(ERROR, "InitDeviceId", "decoder number %u of port %u does not fit a device id", record.decoderNo,
                      record.videoPort);
            continue;
        }
        const uint32_t deviceId = (record.decoderNo << 8) | static_cast<uint32_t>(Type());
        ports[deviceId] = PortEntry{record.videoPort, record.decoderNo};
    }
}

MediaControl *VideoDecInManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    auto found = ports.find(deviceId);
    if (found == ports.end()) {
        // No decoder output behind this id: a capture on some other engine input would be wrong.
        DECIN_LOG(ERROR, "CreateControl", "create controller failed.");
        return nullptr;
    }
    auto *control = new (std::nothrow) VideoCapture(*this, found->second.videoPort);
    if (control == nullptr) {
        DECIN_LOG(ERROR, "CreateControl", "create controller failed.");
        return nullptr;
    }
    return control;
}

void VideoDecInManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

uint32_t VideoDecInManager::GetDeviceId(uint32_t decoderNo)
{
    for (const auto &entry : ports) {
        if (entry.second.decoderNo == decoderNo) {
            return entry.first;
        }
    }
    DECIN_LOG(ERROR, "GetDeviceId", "get deviceId failed inEngNo:%u", decoderNo);
    return 0xFFFFFFFF;
}

int VideoDecInManager::FreezeDecoder(uint32_t decoderNo, bool freeze, bool isIFrameDefreeze)
{
    const PortEntry *entry = nullptr;
    for (const auto &candidate : ports) {
        if (candidate.second.decoderNo == decoderNo) {
            entry = &candidate.second;
            break;
        }
    }
    if (entry == nullptr || entry->videoPort == 0xFFFFFFFF) {
        DECIN_LOG(ERROR, "FreezeDecoder", "no such inEngNo:%u", decoderNo);
        return -1;
    }
    uint32_t inputNo = 0;
    int result = VyraVideoViOpen(entry->videoPort, &inputNo);
    if (result != 0) {
        DECIN_LOG(ERROR, "FreezeDecoder", "VyraVideoViOpen %u error, ret %d", entry->videoPort, result);
        return -1;
    }
    VyraVideoDefreezeStrategy strategy{};
    strategy.strategy = isIFrameDefreeze ? 2 : 3;
    strategy.isIFrame = isIFrameDefreeze ? 1 : 0;
    result = VyraVideoViFreeze(inputNo, freeze ? 1 : 0, &strategy, sizeof strategy);
    if (result != 0) {
        DECIN_LOG(ERROR, "FreezeDecoder", "VyraVideoViFreeze %u error, ret %d", inputNo, result);
        return -1;
    }
    DECIN_LOG(INFO, "FreezeDecoder", "freeze video decoder %u %d isIFrame %d", decoderNo, freeze ? 1 : 0,
              isIFrameDefreeze ? 1 : 0);
    return 0;
}

// The video encoder manager: the media of the video encoder codec type. It makes the encoder
// controls, answers which encoders the engine offers, refreshes the real coding values of
// running encoder streams and relays the engine's encoder notifications to codec observers.
#ifndef VIDEO_ENCODER_MANAGER_H
#define VIDEO_ENCODER_MANAGER_H

#include <cstdint>
#include <map>
#include <vector>

#include "media.h"
#include "video_codec_interface.h"

class VideoEncoderManager : public VideoCodecManagerInterface, public Media {
public:
    // Status slots of one status request.
    static constexpr size_t kStatusSlots = 8;

    VideoEncoderManager();
    ~VideoEncoderManager() override;

    void RecvDecodeStatus(uint32_t, const VideoDecodeStatus &, uint32_t) override {}
    void RecvKeyFrameRequest(uint32_t) override {}
    void RecvDecoderRecreateReq(uint32_t) override {}
    int GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel) override;
    void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &streams) override;
    void CodecResrcInsufficientNotify(const int32_t *eventData) override;
    void RecvEncoderStatus(const int32_t *eventData) override;

    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnRegisterMedia(const Parameters &params) override;
    void *Interfaces() override;
    void OnDeregisterMedia() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }
};

#endif

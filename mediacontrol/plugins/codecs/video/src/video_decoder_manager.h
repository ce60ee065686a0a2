// The video decoder manager: the media of the video decoder codec type. It makes the decoder
// controls, hands them the engine's decode-status, key-frame and re-creation notifications,
// answers which decoders the engine offers and refreshes the real values of running decoders.
#ifndef VIDEO_DECODER_MANAGER_H
#define VIDEO_DECODER_MANAGER_H

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "media.h"
#include "video_codec_interface.h"

class VideoDecoder;

class VideoDecoderManager : public VideoCodecManagerInterface, public Media, public MediaNotify {
public:
    // Entries of one status request.
    static constexpr size_t kStatusSlots = 32;

    VideoDecoderManager();
    ~VideoDecoderManager() override;

    void RecvDecodeStatus(uint32_t decoderNo, const VideoDecodeStatus &size, uint32_t frameRate) override;
    void RecvKeyFrameRequest(uint32_t decoderNo) override;
    void RecvDecoderRecreateReq(uint32_t decoderNo) override;
    int GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel) override;
    void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &streams) override;
    void CodecResrcInsufficientNotify(const int32_t *) override {}
    void RecvEncoderStatus(const int32_t *) override {}

    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnRegisterMedia(const Parameters &params) override;
    void *Interfaces() override;
    void OnDeregisterMedia() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }

    size_t DecoderCount() const { return decoders.size(); }

private:
    VideoDecoder *Find(uint32_t decoderNo);

    std::list<VideoDecoder *> decoders;
};

#endif

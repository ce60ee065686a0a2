// What the video codec media tells its observers of kind 5. The codec raises these operations
// by position, so their order is part of the interface.
#ifndef VIDEO_CODEC_NOTIFY_H
#define VIDEO_CODEC_NOTIFY_H

#include <cstdint>
#include <string>

#include "media.h"
#include "media_control.h"

class VideoCodecNotify : public MediaNotify {
public:
    static constexpr uint32_t kVideoCodecKind = 5;

    ~VideoCodecNotify() override = default;
    // The codec's resources no longer suffice; text: the video capability left, as JSON.
    virtual void OnCodecResrcInsufficientNotify(const std::string &text) = 0;
    virtual void OnEncoderStatusNotify(const std::string &text) = 0;
};

// What a video decoder control tells the observers of its control (the video decode streams).
class VideoDecoderNotify : public ControlNotify {
public:
    ~VideoDecoderNotify() override = default;
    // The engine reported a new decoded picture size or frame rate.
    virtual void RecvDecoderStatus(MediaControl &decoder, bool changed) = 0;
    // The engine asks for a key frame of the received stream.
    virtual void RecvDecoderframeRequest(MediaControl &decoder) = 0;
    virtual void RecvAuxAnnoCapReady() = 0;
};

#endif

// A codec media and control whose queues a channel takes when it is connected to them.
#ifndef RTP_CODEC_PEER_H
#define RTP_CODEC_PEER_H

#include "media.h"
#include "media_control.h"

namespace rtp_test {

class CodecMedia : public Media {
public:
    CodecMedia() : Media(0x2020000, "codec") {}
};

class CodecControl : public MediaControl {
public:
    explicit CodecControl(IMedia &media) : MediaControl(media, 1) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
};

} // namespace rtp_test

#endif

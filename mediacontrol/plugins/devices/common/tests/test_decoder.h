// A video decoder media for the device tests: its controls answer the decoder's engine number
// through the codec interface, as the display and the virtual camera output read it.
#ifndef DEVICES_TEST_DECODER_H
#define DEVICES_TEST_DECODER_H

#include <memory>

#include "media.h"
#include "media_control.h"
#include "video_codec_interface.h"

namespace devices_test {

// Media type the decoder is registered under; a control is opened with further bits added, such as
// kDecoderMedia | 0x100.
constexpr uint32_t kDecoderMedia = 0x2030000;
// Shared by all controls of this media, so a test can recognise a decoder's picture by the number
// but cannot tell two decoders apart.
constexpr uint32_t kDecoderEngine = 9;

// A decoder control as the display sees one: its engine number and its streams.
class DecoderControl : public MediaControl, public VideoCodecInterface {
public:
    explicit DecoderControl(IMedia &media) : MediaControl(media, 1) {}
    // The cast matters: with two base classes the interface part need not start at this, and a
    // void pointer loses the type needed to adjust the address later.
    void *Interfaces() override { return static_cast<VideoCodecInterface *>(this); }
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override
    {
        SetStatus(CONTROL_CREATED);
        return 0;
    }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
    // From here on the overrides are inert, reporting success or doing nothing; GetEngineNo is the
    // one that answers a meaningful value.
    int SetCodecParam(Parameters &) override { return 0; }
    int UpdateFromVideoCodec(Parameters &) override { return 0; }
    void GetDecodeResolution(VideoResolution &) override {}
    int UpdateRealFromVideoCodec(Parameters &) override { return 0; }
    int ReconnectVideoCodec(MediaControl &) override { return 0; }
    uint32_t GetEngineNo() override { return kDecoderEngine; }
    bool IsVideoLoop() override { return false; }
    void FocreKeyFrame() override {}
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    int ConnectCodec(MediaControl &) override { return 0; }
    // Callers get no parameter set and must cope with null.
    std::unique_ptr<Parameters> CreateParam() override { return nullptr; }
    int SetMediaPictureMode(bool) override { return 0; }
    void SetRemotePktLost(const uint32_t[2]) override {}
    int SetVideoLoop(uint32_t, bool) override { return 0; }
    void ClearParams() override {}
    void RecvAuxAnnoCapReady() override {}
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    void SetVirtualCodec() override {}
    void SwitchPayload(int32_t) override {}
    int GetChrDecStatistics(VideoDecoderChrStatistics &) override { return 0; }
    int GetChrEncStatistics(VideoEncoderChrStatistics &) override { return 0; }
};

// Makes and frees its controls itself: what CreateControl allocates goes back through
// DestoryControl, and nothing else here deletes it.
class DecoderMedia : public Media {
public:
    DecoderMedia() : Media(static_cast<int>(kDecoderMedia), "decoder test") {}
    MediaControl *CreateControl(unsigned) override { return new DecoderControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

} // namespace devices_test

#endif

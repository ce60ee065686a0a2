// The decoder-output device: the engine's video-input ports that carry a decoder's picture
// (port type 17), offered as capturable devices under ids built from the decoder numbers, and
// the freeze of a decoder's picture.
#ifndef VIDEO_DECIN_MANAGER_H
#define VIDEO_DECIN_MANAGER_H

#include <cstdint>
#include <map>

#include "media.h"
#include "video_decin_interface.h"

class VideoDecInManager : public Media, public VideoDecInInterface {
public:
    struct PortEntry {
        uint32_t videoPort;
        uint32_t decoderNo;
    };
    static constexpr uint32_t kDecoderPortType = 17;
    static constexpr uint32_t kMaxPorts = 82;

    VideoDecInManager();
    ~VideoDecInManager() override;

    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }
    void OnRegisterMedia(const Parameters &params) override;
    void OnDeregisterMedia() override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;

    uint32_t GetDeviceId(uint32_t decoderNo) override;
    int FreezeDecoder(uint32_t decoderNo, bool freeze, bool isIFrameDefreeze) override;

    // Fills the port table from the engine's input ports.
    void InitDeviceId();
    const std::map<uint32_t, PortEntry> &Ports() const { return ports; }

private:
    // Ordered by device id, so that "the first entry of a decoder" is always the same one.
    std::map<uint32_t, PortEntry> ports;
};

#endif

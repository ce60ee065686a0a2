// The interface of the decoder-input device media (the video inputs fed by the decoders),
// reached through Media::Interfaces(). The order of the operations is the plug-in's own.
#ifndef VIDEO_DECIN_INTERFACE_H
#define VIDEO_DECIN_INTERFACE_H

#include <cstdint>

constexpr uint32_t kDeviceVideoDecIn = 0x1860000;

class VideoDecInInterface {
public:
    virtual ~VideoDecInInterface() = default;
    // The device id of the input fed by that decoder; 0xFFFFFFFF when none.
    virtual uint32_t GetDeviceId(uint32_t decoderNo) = 0;
    // Freezes or releases the picture of the decoder's input; 0 or a failure code.
    virtual int FreezeDecoder(uint32_t engineNumber, bool isFreeze, bool isIFrameDefreeze) = 0;
};

#endif

// The interface of both mouse codec controls (their Interfaces()). The operations keep the
// order every user of the interface relies on.
#ifndef MOUSE_CODEC_INTERFACE_H
#define MOUSE_CODEC_INTERFACE_H

#include <cstdint>
#include <memory>

#include "media_parameters.h"

class IMediaControl;

constexpr uint32_t kMediaMouseDec = 0x2040000;
constexpr uint32_t kMediaMouseEnc = 0x2050000;

// The capture region of a mouse codec.
struct MouseCaptureRegion {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

class MouseCodecInterface {
public:
    virtual ~MouseCodecInterface() = default;
    virtual uint32_t GetEngineNo() = 0;
    virtual int ConnectCodec(IMediaControl *videoDecoder) = 0;
    virtual std::unique_ptr<Parameters> CreateParam() = 0;
    virtual MouseCaptureRegion GetCaptureRegion() = 0;
    virtual int SetCodecParam(Parameters &params) = 0;
    virtual int ShowMouse(bool enable) = 0;
};

#endif

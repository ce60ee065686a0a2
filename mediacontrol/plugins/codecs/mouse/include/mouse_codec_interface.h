// The interface of both mouse codec controls (their Interfaces()). The operations keep the
// order every user of the interface relies on.
#ifndef MOUSE_CODEC_INTERFACE_H
#define MOUSE_CODEC_INTERFACE_H

#include <cstdint>
#include <memory>
#include <string>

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

// The parameter set of both mouse codecs: the capture region (no flag bit of its own), whether
// the pointer is independent of the picture (bit 1), its frame rate (bit 2) and shape (bit 3),
// and the screen it follows (bit 4). The mouse codec plug-in implements the operations.
class MouseCodecParameters : public Parameters {
public:
    enum Bit : int { kIsMouseIndependent = 1, kFrameRate = 2, kMouseShape = 3, kOutputEngNo = 4 };
    static constexpr int kBitCount = 5;

    MouseCodecParameters() : Parameters(kBitCount) {}
    ~MouseCodecParameters() override;
    MouseCodecParameters(const MouseCodecParameters &) = default;
    MouseCodecParameters &operator=(const MouseCodecParameters &) = default;

    // One bit: whether the regions are equal.
    MediaBitSet Compare(Parameters &other) override;
    // The region only; no flag bit.
    void CopyTo(Parameters &other) const override;
    std::string ToString() override { return ""; }
    int ToJson(MediaJson &) override { return 0; }
    int FromString(const std::string &text) override { return FromJson(text); }
    // -1 only for text that does not parse.
    int FromJson(const std::string &text);

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isMouseIndependent = false;
    uint32_t frameRate = 0;
    uint32_t mouseShape = 0;
    uint32_t outputEngNo = 0xFFFFFFFF;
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

// The description of one view of a display and the interface of a display control (the
// control of the screen device for an output port, and of the layout display). Callers reach
// the interface through MediaControl::Interfaces(); the order of its operations is the
// library's own and must not change.
#ifndef DISPLAY_CONTROL_INTERFACE_H
#define DISPLAY_CONTROL_INTERFACE_H

#include <cstdint>

#include "media_device.h"
#include "media_parameters.h"

constexpr uint32_t kDeviceScreen = 0x1050000;
constexpr uint32_t kDeviceDisplay = 0x1060000;

struct DisplayRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

// One view: which source is shown where on which surface.
class DisplayViewParam : public Parameters {
public:
    enum ShowMode : uint32_t { SHOW_MODE_MEMC = 4, SHOW_MODE_DEFAULT = 5 };
    enum RotationAngle : uint32_t { ROTATION_0 = 0 };
    enum ColorSpace : uint32_t { COLOR_SPACE_DEFAULT = 4 };

    ~DisplayViewParam() override = default;
    void CopyTo(Parameters &other) const override
    {
        auto &view = static_cast<DisplayViewParam &>(other);
        view.display = display;
        view.showVirtualWhenStopped = showVirtualWhenStopped;
        view.mirror = mirror;
        view.isDecoderSource = isDecoderSource;
        view.type = type;
        view.id = id;
        view.sourceNo = sourceNo;
        view.mode = mode;
        view.surface = surface;
        view.rect = rect;
        view.scale = scale;
        view.angle = angle;
        view.colorSpace = colorSpace;
        view.priority = priority;
        view.level = level;
        view.extra = extra;
        view.displayDeviceId = displayDeviceId;
    }

    bool display = false;
    bool showVirtualWhenStopped = true;
    bool mirror = false;
    bool isDecoderSource = false;
    uint32_t type = 0x01880001;
    uint32_t id = 0;
    uint32_t sourceNo = 0;
    uint32_t mode = SHOW_MODE_DEFAULT;
    uint64_t surface = 0;
    DisplayRect rect;
    uint32_t scale = 4;
    uint32_t angle = ROTATION_0;
    uint32_t colorSpace = COLOR_SPACE_DEFAULT;
    uint32_t priority = 0;
    int32_t level = 1;
    uint32_t extra = 0;
    // The display device that shows the view; 0: the screen device's output port.
    uint32_t displayDeviceId = 0;
};

// An output format: the resolution and the frame rate.
struct DisplayFormat {
    MediaResolution resolution{0, 0, 0, true};
    uint32_t frameRate = 0;
};

class IDisplayControl {
public:
    virtual ~IDisplayControl() = default;
    virtual uint32_t RequestParamId() = 0;
    virtual bool IsParamIdValid(uint32_t paramId) = 0;
    virtual int SetParam(uint32_t paramId, const DisplayViewParam &view) = 0;
    virtual const DisplayViewParam *GetParam(uint32_t paramId) = 0;
    virtual void FreeParamId(uint32_t paramId) = 0;
    // Applies the views set on the streams; 0 or a failure code.
    virtual int SubmitDisplay() = 0;
    virtual int FreezeDisplay(bool freeze) = 0;
    virtual int ClearDisplay() = 0;
    virtual int ClearDisplay(uint32_t capHandle) = 0;
    virtual int SetFormat(const DisplayFormat &format) = 0;
    virtual int SetScaleMode(uint32_t mode) = 0;
    virtual int GetCurrentFormat(DisplayFormat &format) = 0;
    virtual uint32_t GetEngine() = 0;
    virtual uint32_t GetPhyPort() = 0;
    // The port's virtual width in the low 32 bits and its virtual height in the high 32 bits.
    virtual uint64_t GetVirtualFormat() = 0;
    virtual void SetIsSupportMemc(bool support) = 0;
    virtual bool IsSupportMemc() = 0;
    virtual void EnableHalfScreen(bool enable) = 0;
    virtual void EnableByomSr(bool enable) = 0;
    // True when motion compensation is on and a view of that control is in the MEMC mode.
    virtual bool IsSupportMemc(uint32_t controlId) = 0;
};

#endif

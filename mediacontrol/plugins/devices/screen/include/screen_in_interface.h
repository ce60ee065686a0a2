// The interfaces of the screen-input device (DEVICE_SCREEN_IN) and of the source control it
// hands to a stream. Callers reach them through Media::Interfaces() of the device and
// MediaControl::Interfaces() of its controls; the order of the operations is the plug-in's own
// and must not change.
#ifndef SCREEN_IN_INTERFACE_H
#define SCREEN_IN_INTERFACE_H

#include <cstdint>

class MediaControl;

constexpr uint32_t kDeviceScreenIn = 0x1170000;

class IScreenInManager {
public:
    virtual ~IScreenInManager() = default;
    // 0, or a failure code.
    virtual int UpdateSource(uint32_t screenId) = 0;
    virtual uint32_t GetScreenInDeviceId(uint32_t screenId) = 0;
    // windows: the window handle (pointer-wide) of the windows the capture leaves out.
    virtual int SetFilterWindow(uint32_t count, uintptr_t windows, bool add) = 0;
    virtual void NotifyPortEvent(int32_t event, int32_t data, int32_t screenIndex) = 0;
    virtual int32_t GetFirstVideoPort() = 0;
};

class IScreenInSource {
public:
    virtual ~IScreenInSource() = default;
    // The capture control the source wraps, or null.
    virtual MediaControl *GetSource() = 0;
    virtual int ReplaceController(MediaControl *control) = 0;
};

#endif

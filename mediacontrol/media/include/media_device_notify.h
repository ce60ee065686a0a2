// The device observer: what device media tell the observers of kind 0 that listen to them. A
// device raises these operations by position, so their order is part of the interface; every
// one of them does nothing here and an observer overrides the ones it serves.
#ifndef MEDIA_DEVICE_NOTIFY_H
#define MEDIA_DEVICE_NOTIFY_H

#include <cstdint>
#include <string>

#include "media.h"
#include "media_device.h"

class MediaDeviceNotify : public MediaNotify {
public:
    // The kind device media look for before they raise these operations.
    static constexpr uint32_t kDeviceKind = 0;

    MediaDeviceNotify() { kind = kDeviceKind; }
    ~MediaDeviceNotify() override = default;

    // A port of media was plugged in or out.
    virtual void OnDevPlugin(IMedia *, uint32_t /* deviceId */, uint32_t /* linkState */) {}
    // A port of media changed its format.
    virtual void OnDevResolution(IMedia *, uint32_t /* deviceId */, const MediaResolution &, uint32_t /* fps */) {}
    // The configuration of a port changed (flags of what changed).
    virtual void OnDevConfigNotify(IMedia *, uint32_t /* deviceId */, uint32_t /* flags */) {}
    virtual void OnSourceChange(IMedia *, uint32_t, uint32_t) {}
    // The current source of a source type (main or auxiliary video source) changed.
    virtual void OnSourceDeviceChange(uint32_t /* sourceType */) {}
    // The ports that may serve a source type changed.
    virtual void OnAvailablePortListChange(uint32_t /* sourceType */) {}
    // A layout of the display changed; text is the layout as JSON.
    virtual void OnLayoutEvent(int32_t /* type */, const std::string & /* text */) {}
    virtual void OnAvailability(IMedia *, uint32_t /* deviceId */, int32_t /* state */) {}
    virtual void OnMuteChange(uint32_t, uint32_t, uint8_t /* state */) {}
    virtual void OnLayoutStreamOperation(const std::string &) {}
    virtual void OnRecvErrorEvent(uint32_t /* deviceId */, uint32_t /* reason */) {}
    virtual void OnRecvPortEvent(const std::string &) {}
    virtual void OnVideoCapbilityUpdateEvent(uint32_t) {}
    virtual void OnInnerCameratEvent(const std::string &) {}
    virtual void OnPortUpdateEvent(uint32_t /* type */) {}
    virtual void OnErrorInfo(uint32_t /* code */, const std::string & /* message */) {}
    virtual void OnDecDisplayAbnormal(uint32_t /* channelId */) {}
};

#endif

// What the plug-ins of the server tests share: a control whose state follows start, stop,
// create and destroy, and the unloading of a registered type.
#ifndef SRVTEST_PLUGIN_COMMON_H
#define SRVTEST_PLUGIN_COMMON_H

#include <cstdint>
#include <string>

#include "media_control.h"
#include "media_stream.h"

class SrvTestControl : public MediaControl {
public:
    explicit SrvTestControl(IMedia &media) : MediaControl(media, 8) {}
    int OnStart(MediaStream *) override
    {
        SetStatus(CONTROL_RUNNING);
        return 0;
    }
    int OnStop(MediaStream *) override
    {
        SetStatus(CONTROL_STOPPED);
        return 0;
    }
    int OnCreate() override
    {
        SetStatus(CONTROL_CREATED);
        return 0;
    }
    void OnDestroy() override { SetStatus(CONTROL_IDLE); }
    void SetParam(Parameters &) override {}
    std::string Print() override { return "test control " + MediaName() + "\n"; }
};

// Shuts down the stream group or the media object registered under type.
inline void SrvTestUnloadType(uint32_t type)
{
    if ((type >> 24) == 4) {
        MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(type));
        if (group != nullptr) {
            group->Shutdown();
        }
        return;
    }
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr && media->Type() == static_cast<int>(type)) {
        media->Shutdown();
    }
}

#endif

// The screen device: the video engine's local screen outputs as ports of one output device
// media. Its controls are display controls, one per output port, each with a parameter group of
// its own; the device opens and starts them at registration. It also hands the application's
// window callback to the video engine and tells the engine when a window is gone.
#ifndef SCREEN_MANAGER_H
#define SCREEN_MANAGER_H

#include <cstdint>
#include <map>
#include <memory>

#include "display_param_group.h"
#include "media_device_out.h"
#include "screen_manager_interface.h"

// The application's window callback: (kind, window handle, value).
using ScreenWindowCallback = int (*)(uint32_t kind, uint32_t handle, uint32_t value);

// Called by the video engine on its own thread: the stored window callback with kind 1, then 0;
// -1 without one.
int ScreenVideoCallback(uint32_t windowHandle, uint32_t value);

class ScreenManager : public IScreenManager, public MediaDeviceOut {
public:
    ScreenManager();
    ~ScreenManager() override;

    void SetVideoCallback(uint32_t deviceId, void *callback) override;
    int NotifyWindowDestroyed(uint64_t windowId) override;

    void onBootEvent() override;
    void OnResourceEvent(IMedia::MediaBroadcastEvent event) override;
    void *Interfaces() override;
    void OnRegisterMedia(const Parameters &params) override;
    void OnDeregisterMedia() override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    bool IsVideoTypeMatch(int type) override;

    // The parameter group of control; null when it has none.
    DisplayParamGroup *GroupOf(const MediaControl &control) const;

private:
    // Each display control's own group, which lives exactly as long as that control.
    std::map<const MediaControl *, std::unique_ptr<DisplayParamGroup>> paramGroups;
};

#endif

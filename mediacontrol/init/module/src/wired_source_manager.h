// The wired-source media: the ports of the wired video-input devices (camera, HDMI, Type-C,
// USB) in one table, the role each port can take as main or auxiliary video source, and the
// current main and auxiliary source. It observes the wired devices and tells its own observers
// when sources or the usable ports change. It takes no lock: its callers (the module loader,
// the media registry, the device threads and the server task) do not touch its table at once.
#ifndef WIRED_SOURCE_MANAGER_H
#define WIRED_SOURCE_MANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_device.h"
#include "media_logger.h"
#include "media_device_notify.h"
#include "media_module.h"
#include "wired_source_interface.h"

#define WIRED_LOG(level, func, ...) \
    MediaLogger::LogPrint(MediaLogger::level, func, "WiredSourceManager", __LINE__, __VA_ARGS__)

// The role a port takes for a source type: 1 main (0x10b0000), 2 auxiliary (0x10c0000), else 0.
uint32_t WiredSourceRole(uint32_t sourceType);

struct WiredSourceEntry {
    PortInfo *port;
    // 0 none, 1 main only, 2 auxiliary only, 3 both.
    uint32_t availableRoles;
};

class WiredSourceManager : public MediaDevice, public WiredSourceManagerInterface, public MediaDeviceNotify {
public:
    static constexpr uint32_t kNoPort = 255;

    WiredSourceManager();
    ~WiredSourceManager() override;

    void *Interfaces() override;
    std::string PrintDeviceInfo() override;
    void OnRegisterMedia(const Parameters &params) override;
    void onMediaLoad(Media &media) override;
    void OnResourceUpdate(MediaDeviceType type) override;
    using MediaDevice::OnResourceUpdate;
    void OnDeregisterMedia() override;

    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t value) override;
    void OnDevResolution(IMedia *media, uint32_t deviceId, const MediaResolution &format, uint32_t fps) override;

    void SetSourceDevice(uint32_t sourceType, PortInfo *target) override;
    PortInfo *GetSourceDevice(uint32_t sourceType) override;
    std::vector<PortInfo *> GetAvailablePortList(uint32_t sourceType) override;
    std::vector<PortInfo *> GetSourcePortList(uint32_t sourceType) override;
    void OccupyConfiguredPorts() override;
    void SetDefaultSourcePort(uint32_t sourceType, uint32_t port) override;
    void NotifySourceIfUnconfigured(uint32_t sourceType) override;
    void ReleasePort(uint32_t flag, PortInfo *port) override;

    void InitWiredSourceTable(uint32_t type);
    void RefreshWiredSourceTable(bool notify);
    std::vector<WiredSourceEntry> Table() const { return table; }

private:
    bool IsAvailablePortListChanged(uint32_t sourceType, const std::vector<WiredSourceEntry> &old);
    void SetObserverPriority(uint32_t deviceId);
    // Calls notify on a copy of this media's own observers, in their order.
    template <typename F> void NotifyObservers(F &&notify);
    uint32_t ConfiguredMainPort();
    uint32_t ConfiguredAuxPort();
    void ReleaseOtherRole(PortInfo *port, uint32_t role);
    void OccupyPortInfo(uint32_t flag, PortInfo *port, bool on);
    void UpdateMutexDevice(uint32_t flag, PortInfo *port, bool on);
    void AddMutexPorts(std::vector<PortInfo *> &list, PortInfo *port);
    void OccupyConfigured(uint32_t configured, PortInfo *current, uint32_t role);

    const uint32_t noPort = kNoPort;
    PortInfo *mainSource = nullptr;
    PortInfo *auxSource = nullptr;
    std::vector<WiredSourceEntry> table;
    uint32_t defaultMainPort = kNoPort;
};

template <typename F> void WiredSourceManager::NotifyObservers(F &&notify)
{
    std::vector<Observer<IMedia> *> observers;
    {
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        observers = GetObservers();
    }
    for (Observer<IMedia> *observer : observers) {
        // Only device observers understand the device operations.
        if (observer->kind == MediaDeviceNotify::kDeviceKind) {
            notify(static_cast<MediaDeviceNotify &>(static_cast<MediaNotify &>(*observer)));
        }
    }
}

// Creates and registers the wired-source media and adds its type to info; 0, or -1 when info
// is null, the media is registered already or cannot be created.
int WireSourceModuleLoad(LoadInfo *info);
// Shuts the registered media of type down, when there is one.
void WireSourceModuleUnload(int type);

#endif

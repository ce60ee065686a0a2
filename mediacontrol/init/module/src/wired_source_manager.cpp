// The wired-source media: its port table, its life from module load to unload and its role as
// observer of the wired device media.
#include "wired_source_manager.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "media_logger.h"

namespace {
// The wired device media, in the order they are taken at registration.
constexpr uint32_t kWiredTypes[] = {DEVICE_HDMI_IN, DEVICE_TYPE_C, DEVICE_CAMERA, DEVICE_USB_IN};
constexpr uint32_t kSourceTypes[] = {DEVICE_VIDEO_SOURCE, DEVICE_PRESENTATION_SOURCE};
constexpr int32_t kObserverLevel = 2;
constexpr int32_t kHighLevel = 2;
constexpr int32_t kLowLevel = 1;

bool IsWired(int type)
{
    return std::find(std::begin(kWiredTypes), std::end(kWiredTypes), static_cast<uint32_t>(type)) !=
           std::end(kWiredTypes);
}

uint32_t AvailableRoles(const PortInfo &port)
{
    const int streamType = port.GetStreamType();
    switch (streamType) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
    case 4:
    case 5:
        return 3;
    case 6:
    case 7: {
        const uint32_t state = static_cast<uint32_t>(port.GetStreamState());
        return state != 0 ? state : 3;
    }
    default:
        return 0;
    }
}
} // namespace

WiredSourceManager::WiredSourceManager() : MediaDevice(static_cast<int>(kDeviceWiredSource), "device_wired_source")
{
}

WiredSourceManager::~WiredSourceManager()
{
    table.clear();
}

void *WiredSourceManager::Interfaces()
{
    return static_cast<WiredSourceManagerInterface *>(this);
}

void WiredSourceManager::OnRegisterMedia(const Parameters &)
{
    for (uint32_t type : kWiredTypes) {
        Media *media = Media::GetRegisterMedia(static_cast<int>(type));
        if (media != nullptr) {
            onMediaLoad(*media);
        }
    }
}

void WiredSourceManager::onMediaLoad(Media &media)
{
    if (IsWired(media.Type())) {
        MediaNotify::Listen(media, MediaObserverInfo::ObserverInfo{false, kObserverLevel, kDeviceWiredSource});
        InitWiredSourceTable(static_cast<uint32_t>(media.Type()));
    }
    OccupyConfiguredPorts();
}

void WiredSourceManager::OnResourceUpdate(MediaDeviceType type)
{
    InitWiredSourceTable(type);
}

void WiredSourceManager::OnDeregisterMedia()
{
    mainSource = nullptr;
    auxSource = nullptr;
    table.clear();
}

void WiredSourceManager::InitWiredSourceTable(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    IMediaDevice *device = media != nullptr ? media->DeviceInterface() : nullptr;
    if (device == nullptr) {
        return;
    }
    for (PortInfo *port : device->GetDevicePort()) {
        if (port == nullptr || port->GetStreamType() == 3 || !port->IsNeedNotify()) {
            continue;
        }
        WIRED_LOG(INFO, "InitWiredSourceTable", "Add %s into WiredsrcManager", port->GetDeviceName().c_str());
        table.push_back({port, 0});
    }
    RefreshWiredSourceTable(false);
}

void WiredSourceManager::RefreshWiredSourceTable(bool notify)
{
    const std::vector<WiredSourceEntry> old = table;
    for (WiredSourceEntry &entry : table) {
        if (entry.port != nullptr) {
            entry.availableRoles = AvailableRoles(*entry.port);
        }
    }
    if (!notify) {
        return;
    }
    for (uint32_t sourceType : kSourceTypes) {
        if (IsAvailablePortListChanged(sourceType, old)) {
            NotifyObservers([sourceType](MediaDeviceNotify &o) { o.OnAvailablePortListChange(sourceType); });
        }
    }
}

uint32_t WiredSourceRole(uint32_t sourceType)
{
    return sourceType == DEVICE_VIDEO_SOURCE ? 1u : sourceType == DEVICE_PRESENTATION_SOURCE ? 2u : 0u;
}

bool WiredSourceManager::IsAvailablePortListChanged(uint32_t sourceType, const std::vector<WiredSourceEntry> &old)
{
    const std::vector<PortInfo *> current = GetAvailablePortList(sourceType);
    const uint32_t role = WiredSourceRole(sourceType);
    std::vector<PortInfo *> before;
    for (const WiredSourceEntry &entry : old) {
        if (entry.availableRoles == 3 || entry.availableRoles == role) {
            before.push_back(entry.port);
        }
    }
    if (before.size() != current.size()) {
        return true;
    }
    for (PortInfo *port : before) {
        bool found = std::any_of(current.begin(), current.end(), [port](PortInfo *p) {
            return p != nullptr && port != nullptr && p->GetDeviceId() == port->GetDeviceId();
        });
        if (!found) {
            return true;
        }
    }
    return false;
}

void WiredSourceManager::OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t value)
{
    SetObserverPriority(deviceId);
    NotifyObservers([&](MediaDeviceNotify &o) { o.OnDevPlugin(media, deviceId, value); });
}

void WiredSourceManager::OnDevResolution(IMedia *media, uint32_t deviceId, const MediaResolution &format,
                                         uint32_t fps)
{
    SetObserverPriority(deviceId);
    NotifyObservers([&](MediaDeviceNotify &o) { o.OnDevResolution(media, deviceId, format, fps); });
}

void WiredSourceManager::SetObserverPriority(uint32_t deviceId)
{
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        WIRED_LOG(ERROR, "SetObserverPriority", "get MediaDevice failed, devid:0x%x", deviceId);
        return;
    }
    const int streamType = port->GetStreamType();
    switch (streamType) {
    case 0:
    case 2:
    case 4:
    case 6:
        ModifyFlexPriority(DEVICE_VIDEO_SOURCE, kHighLevel);
        ModifyFlexPriority(DEVICE_PRESENTATION_SOURCE, kLowLevel);
        break;
    case 1:
    case 5:
    case 7:
        ModifyFlexPriority(DEVICE_PRESENTATION_SOURCE, kHighLevel);
        ModifyFlexPriority(DEVICE_VIDEO_SOURCE, kLowLevel);
        break;
    default:
        WIRED_LOG(ERROR, "SetObserverPriority", "no support streamtype %d", streamType);
        break;
    }
}

std::string WiredSourceManager::PrintDeviceInfo()
{
    if (mainSource == nullptr || auxSource == nullptr) {
        return "";
    }
    char head[1024] = {};
    if (std::snprintf(head, sizeof(head),
                      "curMainSource: %-20s deviceId:  0x%-8x\ncurAuxSource: %-20s deviceId:  0x%-8x\n",
                      mainSource->GetDeviceName().c_str(), mainSource->GetDeviceId(),
                      auxSource->GetDeviceName().c_str(), auxSource->GetDeviceId()) < 0) {
        return "Get device Info failed!";
    }
    std::string out = head;
    for (const WiredSourceEntry &entry : table) {
        if (entry.port == nullptr) {
            continue;
        }
        char line[256] = {};
        if (std::snprintf(line, sizeof(line),
                          "deviceName: %-20s avaliableDevice: %-8x streamState: %-8x streamType: %-8x\n",
                          entry.port->GetDeviceName().c_str(), entry.availableRoles,
                          static_cast<unsigned>(entry.port->GetStreamState()),
                          static_cast<unsigned>(entry.port->GetStreamType())) < 0) {
            out += "sprintf_s error\n";
            line[0] = '\0';
        }
        out += line;
    }
    return out;
}

int WireSourceModuleLoad(LoadInfo *info)
{
    if (info == nullptr || IMedia::GetMedia(static_cast<int>(kDeviceWiredSource)) != nullptr) {
        return -1;
    }
    auto *manager = new (std::nothrow) WiredSourceManager();
    if (manager == nullptr) {
        WIRED_LOG(ERROR, "WireSourceModuleLoad", "create WiredSourceManager failed.");
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    info->registeredTypes.push_back(kDeviceWiredSource);
    return 0;
}

void WireSourceModuleUnload(int type)
{
    Media *media = Media::GetRegisterMedia(type);
    if (media != nullptr) {
        media->Shutdown();
    }
    WIRED_LOG(INFO, "WireSourceModuleUnload", "DEVICE_WIRED_SOUCE deregister success.");
}

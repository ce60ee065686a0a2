// Main and auxiliary source selection over the wired ports: occupation flags of the ports and
// of their mutex groups, the configured source ports and the notifications of the observers.
#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_logger.h"
#include "wired_source_manager.h"

namespace {
constexpr uint32_t kRoleMain = 1;
constexpr uint32_t kRoleAux = 2;
const char *const kMainSourceKey = "MEDIACTRL.VI.MAINSTREAMSRC";
const char *const kAuxSourceKey = "MEDIACTRL.VI.AUXSTREAMSRC";

PortInfo::StreamState Flag(uint32_t flag)
{
    return static_cast<PortInfo::StreamState>(flag);
}

bool IsDualRole(const PortInfo &port)
{
    return port.GetStreamType() == 6 || port.GetStreamType() == 7;
}

MutexGroupInterface *MutexGroups()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMutexGroup));
    auto *groups = media != nullptr ? static_cast<MutexGroupInterface *>(media->Interfaces()) : nullptr;
    if (groups == nullptr) {
        WIRED_LOG(ERROR, "MutexGroups", "no such mutex type media");
    }
    return groups;
}
} // namespace

uint32_t WiredSourceManager::ConfiguredMainPort()
{
    const uint32_t port = static_cast<uint32_t>(MediaConfigGetIntValue(kMainSourceKey));
    return port == noPort ? defaultMainPort : port;
}

uint32_t WiredSourceManager::ConfiguredAuxPort()
{
    return static_cast<uint32_t>(MediaConfigGetIntValue(kAuxSourceKey));
}

void WiredSourceManager::UpdateMutexDevice(uint32_t flag, PortInfo *port, bool on)
{
    if (port == nullptr || port->GetGroupId() == 0) {
        return;
    }
    MutexGroupInterface *groups = MutexGroups();
    if (groups == nullptr) {
        return;
    }
    for (PortInfo *member : groups->GetMutexPortList(port->GetGroupId())) {
        if (member != nullptr && member->GetDeviceId() != port->GetDeviceId()) {
            member->SetStreamState(Flag(flag), on);
        }
    }
}

void WiredSourceManager::OccupyPortInfo(uint32_t flag, PortInfo *port, bool on)
{
    if (port == nullptr) {
        WIRED_LOG(ERROR, "OccupyPortInfo", "device is nullptr");
        return;
    }
    port->SetStreamState(Flag(flag), on);
    UpdateMutexDevice(flag, port, on);
}

void WiredSourceManager::AddMutexPorts(std::vector<PortInfo *> &list, PortInfo *port)
{
    if (port->GetGroupId() == 0) {
        list.push_back(port);
        return;
    }
    MutexGroupInterface *groups = MutexGroups();
    if (groups == nullptr) {
        return;
    }
    for (PortInfo *member : groups->GetMutexPortList(port->GetGroupId())) {
        if (member != nullptr && IsDualRole(*member)) {
            list.push_back(member);
        }
    }
}

void WiredSourceManager::ReleaseOtherRole(PortInfo *port, uint32_t role)
{
    if (!IsDualRole(*port) || static_cast<uint32_t>(port->GetStreamState()) == role) {
        return;
    }
    const uint32_t other = role == kRoleMain ? kRoleAux : kRoleMain;
    port->SetStreamState(Flag(other), false);
    UpdateMutexDevice(other, port, false);
}

void WiredSourceManager::SetSourceDevice(uint32_t sourceType, PortInfo *target)
{
    if (target == nullptr) {
        WIRED_LOG(ERROR, "SetSourceDevice", "targetDevice nullptr");
        return;
    }
    if ((sourceType == DEVICE_PRESENTATION_SOURCE && target == auxSource) ||
        (sourceType == DEVICE_VIDEO_SOURCE && target == mainSource)) {
        MediaLogger::TracePrint(MediaLogger::INFO, "SetSourceDevice", "WiredSourceManager", __LINE__,
                                "no need to update!");
        return;
    }
    const bool main = sourceType == DEVICE_VIDEO_SOURCE;
    WIRED_LOG(INFO, "SetSourceDevice", "occupy %s by %s.", target->GetDeviceName().c_str(), main ? "MAIN" : "AUX");
    ReleaseOtherRole(target, main ? kRoleMain : kRoleAux);
    const uint32_t flag = main ? kRoleMain : sourceType == DEVICE_PRESENTATION_SOURCE ? kRoleAux : 0u;
    if (flag != 0) {
        PortInfo *&current = flag == kRoleMain ? mainSource : auxSource;
        PortInfo *old = current;
        current = target;
        if (old != nullptr && old != target) {
            old->SetStreamState(Flag(flag), false);
            UpdateMutexDevice(flag, old, false);
        }
    }
    target->SetStreamState(Flag(flag), true);
    UpdateMutexDevice(flag, target, true);
    RefreshWiredSourceTable(true);
    NotifyObservers([sourceType](MediaDeviceNotify &o) { o.OnSourceDeviceChange(sourceType); });
}

PortInfo *WiredSourceManager::GetSourceDevice(uint32_t sourceType)
{
    if (sourceType == DEVICE_VIDEO_SOURCE) {
        return mainSource;
    }
    return sourceType == DEVICE_PRESENTATION_SOURCE ? auxSource : nullptr;
}

std::vector<PortInfo *> WiredSourceManager::GetAvailablePortList(uint32_t sourceType)
{
    const uint32_t role = WiredSourceRole(sourceType);
    std::vector<PortInfo *> list;
    for (const WiredSourceEntry &entry : table) {
        if (entry.availableRoles == 3 || entry.availableRoles == role) {
            list.push_back(entry.port);
        }
    }
    return list;
}

std::vector<PortInfo *> WiredSourceManager::GetSourcePortList(uint32_t sourceType)
{
    std::vector<PortInfo *> list = GetAvailablePortList(sourceType);
    if (sourceType == DEVICE_VIDEO_SOURCE) {
        if (ConfiguredAuxPort() == noPort && auxSource != nullptr && IsDualRole(*auxSource)) {
            AddMutexPorts(list, auxSource);
        }
    } else if (sourceType == DEVICE_PRESENTATION_SOURCE) {
        if (ConfiguredMainPort() == noPort && mainSource != nullptr && IsDualRole(*mainSource)) {
            AddMutexPorts(list, mainSource);
        }
    }
    return list;
}

void WiredSourceManager::OccupyConfigured(uint32_t configured, PortInfo *current, uint32_t role)
{
    if (configured == noPort || (current != nullptr && current->GetVideoPort() == configured)) {
        return;
    }
    PortInfo *port = IMediaDevice::GetPortIn(configured);
    if (port == nullptr) {
        WIRED_LOG(ERROR, "OccupyConfiguredPorts", "device is nullptr");
        return;
    }
    ReleaseOtherRole(port, role);
    OccupyPortInfo(role, port, true);
}

void WiredSourceManager::OccupyConfiguredPorts()
{
    const uint32_t main = ConfiguredMainPort();
    const uint32_t aux = ConfiguredAuxPort();
    OccupyConfigured(main, mainSource, kRoleMain);
    OccupyConfigured(aux, auxSource, kRoleAux);
    RefreshWiredSourceTable(true);
}

void WiredSourceManager::SetDefaultSourcePort(uint32_t sourceType, uint32_t port)
{
    if (sourceType == DEVICE_VIDEO_SOURCE) {
        defaultMainPort = port;
    }
}

void WiredSourceManager::NotifySourceIfUnconfigured(uint32_t sourceType)
{
    if (ConfiguredMainPort() == noPort && ConfiguredAuxPort() == noPort) {
        NotifyObservers([sourceType](MediaDeviceNotify &o) { o.OnSourceDeviceChange(sourceType); });
    }
}

void WiredSourceManager::ReleasePort(uint32_t flag, PortInfo *port)
{
    OccupyPortInfo(flag, port, false);
    RefreshWiredSourceTable(true);
}

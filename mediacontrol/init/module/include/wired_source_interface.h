// The interface of the wired-source media: which wired input port is the main video source and
// which the auxiliary (presentation) source, and which ports can serve each. Reached through
// Media::Interfaces() of the media 0x1830000; the order of the operations is the interface.
#ifndef WIRED_SOURCE_INTERFACE_H
#define WIRED_SOURCE_INTERFACE_H

#include <cstdint>
#include <vector>

#include "media.h"

class PortInfo;

constexpr uint32_t kDeviceWiredSource = 0x1830000;

class WiredSourceManagerInterface : public MediaInterface::AsInterface {
public:
    ~WiredSourceManagerInterface() override = default;
    // Makes target the current source of sourceType (0x10b0000 main, 0x10c0000 auxiliary).
    virtual void SetSourceDevice(uint32_t sourceType, PortInfo *target) = 0;
    virtual PortInfo *GetSourceDevice(uint32_t sourceType) = 0;
    // The ports that can serve sourceType now, in table order; owned by their device media.
    virtual std::vector<PortInfo *> GetAvailablePortList(uint32_t sourceType) = 0;
    // The available ports, and the other role's dual-role source while that role has no
    // configured port.
    virtual std::vector<PortInfo *> GetSourcePortList(uint32_t sourceType) = 0;
    // Marks the ports the configuration names as main and auxiliary source.
    virtual void OccupyConfiguredPorts() = 0;
    // The main source port used while the configuration names none.
    virtual void SetDefaultSourcePort(uint32_t sourceType, uint32_t port) = 0;
    // Tells the observers of a source change when no source port is configured at all.
    virtual void NotifySourceIfUnconfigured(uint32_t sourceType) = 0;
    // Clears the occupation flag of port (and of its mutex group).
    virtual void ReleasePort(uint32_t flag, PortInfo *port) = 0;
};

#endif

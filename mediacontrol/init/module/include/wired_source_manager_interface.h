// The interface of the wired-source media: which wired ports serve as the main and the
// auxiliary video source, and which ports can serve each of them. The lists it returns hold
// ports owned by the wired device media; the caller owns only the list. The order of the
// operations is the module's own and must not change.
#ifndef WIRED_SOURCE_MANAGER_INTERFACE_H
#define WIRED_SOURCE_MANAGER_INTERFACE_H

#include <cstdint>
#include <vector>

#include "media.h"

class PortInfo;

constexpr uint32_t kDeviceWiredSource = 0x1830000;

class WiredSourceManagerInterface : public MediaInterface::AsInterface {
public:
    // sourceType: 0x10b0000 (main video source) or 0x10c0000 (auxiliary source).
    virtual void SetSourceDevice(uint32_t sourceType, PortInfo *target) = 0;
    virtual PortInfo *GetSourceDevice(uint32_t sourceType) = 0;
    virtual std::vector<PortInfo *> GetAvailablePortList(uint32_t sourceType) = 0;
    // The ports that can serve the source type, in the manager's order.
    virtual std::vector<PortInfo *> GetSourcePortList(uint32_t sourceType) = 0;
    virtual void OccupyConfiguredPorts() = 0;
    virtual void SetDefaultSourcePort(uint32_t sourceType, uint32_t port) = 0;
    virtual void NotifySourceIfUnconfigured(uint32_t sourceType) = 0;
    virtual void ReleasePort(uint32_t streamStateFlag, PortInfo *port) = 0;
};

#endif

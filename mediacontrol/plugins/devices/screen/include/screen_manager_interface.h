// The interface of the screen media (its Interfaces()). The order of the operations is the
// plug-in's own.
#ifndef SCREEN_MANAGER_INTERFACE_H
#define SCREEN_MANAGER_INTERFACE_H

#include <cstdint>

class IScreenManager {
public:
    virtual ~IScreenManager() = default;
    // Binds the window callback of a screen device; a null callback clears it.
    virtual void SetVideoCallback(uint32_t deviceId, void *callback) = 0;
    // Tells the video engine that a window shown on the screen is gone; its result.
    virtual int NotifyWindowDestroyed(uint64_t windowId) = 0;
};

#endif

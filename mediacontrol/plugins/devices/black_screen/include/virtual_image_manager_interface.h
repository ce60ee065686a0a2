// The interface of the virtual-input (picture) media, reached through Media::Interfaces().
// The order of the operations is the plug-in's own.
#ifndef VIRTUAL_IMAGE_MANAGER_INTERFACE_H
#define VIRTUAL_IMAGE_MANAGER_INTERFACE_H

#include <cstdint>
#include <vector>

#include "virtual_image_interface.h"

// The seven requirement words of an image check, in the order the client gives them; passed
// to the video engine unchanged (its 28-byte requirement record).
struct VirtualImageRequirement {
    uint32_t words[7];
};
static_assert(sizeof(VirtualImageRequirement) == 28, "image requirement record");

class IVirtualImageManager {
public:
    virtual ~IVirtualImageManager() = default;
    // Completes the request in place for the control.
    virtual int SetVirtualImage(MediaControl *control, VirtualImageRequest &request) = 0;
    virtual std::vector<uint32_t> GetStreamsBySourceDeviceId(uint32_t id) = 0;
    virtual MediaControl *GetVirtualControl(int32_t type) = 0;
    virtual int32_t GetImageTypeByDeviceId(uint32_t deviceId) = 0;
    // The video engine's image-check result, unchanged.
    virtual int VerifyImage(const char *path, VirtualImageRequirement requirement) = 0;
};

#endif

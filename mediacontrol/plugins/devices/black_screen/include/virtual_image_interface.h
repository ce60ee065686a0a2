// The interface of a control of the virtual-input (picture) device, reached through
// MediaControl::Interfaces(). The order of the operations is the plug-in's own.
#ifndef VIRTUAL_IMAGE_INTERFACE_H
#define VIRTUAL_IMAGE_INTERFACE_H

#include <cstdint>
#include <string>
#include <vector>

class MediaControl;

constexpr uint32_t kDeviceVirtualIn = 0x1130000;

// What a picture request names: a picture type or a picture file; the device completes the
// missing one.
struct VirtualImageRequest {
    int32_t imageType = -1;
    std::string path;
};

class IVirtualImage {
public:
    virtual ~IVirtualImage() = default;
    virtual uint32_t GetSourceDeviceId() = 0;
    virtual void SetSourceDeviceId(uint32_t id) = 0;
    virtual int32_t GetImageType() = 0;
    virtual int SetVirtualImage(const VirtualImageRequest &request) = 0;
    virtual MediaControl *GetSource() = 0;
};

struct VyraVideoImageRequirement;

// The interface of the virtual-input device media, reached through Media::Interfaces().
class IVirtualImageManager {
public:
    virtual ~IVirtualImageManager() = default;
    // Completes request in place and shows it on control; 0 or -1.
    virtual int SetVirtualImage(MediaControl *control, VirtualImageRequest &request) = 0;
    virtual std::vector<uint32_t> GetStreamsBySourceDeviceId(uint32_t id) = 0;
    virtual MediaControl *GetVirtualControl(int32_t type) = 0;
    // The picture type a virtual input shows (0: the black picture); 9 for an unknown id.
    virtual int32_t GetImageTypeByDeviceId(uint32_t deviceId) = 0;
    virtual int VerifyImage(const char *path, const VyraVideoImageRequirement &requirement) = 0;
};

#endif

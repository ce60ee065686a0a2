// The interface of the virtual-input (picture) media, reached through Media::Interfaces().
// The order of the operations is the plug-in's own; operations are added after the last one.
#ifndef VIRTUAL_IMAGE_MANAGER_INTERFACE_H
#define VIRTUAL_IMAGE_MANAGER_INTERFACE_H

#include <cstdint>

class VirtualImageManagerInterface {
public:
    virtual ~VirtualImageManagerInterface() = default;
    // Checks a picture file against the seven requirement words of the video engine, in the
    // order the client gave them; the engine's result unchanged.
    virtual int VerifyImage(const char *image, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5,
                            uint32_t a6, uint32_t a7) = 0;
};

#endif

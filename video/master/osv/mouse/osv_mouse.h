// The pointer images of the drawn mice: the image handed in by the service is kept, cropped to
// its rows and scaled into the three fixed sizes the graph library draws (16, 32 and 64 pixels
// square, four 8-bit channels per pixel).
#ifndef OSV_MOUSE_H
#define OSV_MOUSE_H

#include <cstdint>

#include "vyra_os_sem.h"

#define OSV_MOUSE_NUM 4u
#define OSV_MOUSE_SCALE_NUM 4u
#define OSV_MOUSE_MEM_MAX 16384u

// The pointer attribute: five words and the address of the caller's image.
struct OsvMouseAttr {
    uint32_t updateMem; // 1 forces a refresh of the kept copy
    uint32_t width;
    uint32_t height;
    uint32_t stride; // bytes per row
    uint32_t memAddrLen;
    const uint8_t *memAddr;
};

struct OsvMouseMem {
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    uint32_t memAddrLen;
    uint8_t *memAddr; // the kept copy
    // 0 the cropped copy, 1..3 the 16, 32 and 64 pixel images.
    uint8_t *scaleMemAddr[OSV_MOUSE_SCALE_NUM];
    uint32_t scaleMemLen[OSV_MOUSE_SCALE_NUM];
};

struct OsvMouseCfg {
    uint32_t update; // an image or size change not yet carried by a show
    OsvMouseMem mouseMem;
    uint32_t show[OSV_MOUSE_NUM];
    uint32_t voChn[OSV_MOUSE_NUM];
    uint32_t vpssW[OSV_MOUSE_NUM];
    uint32_t vpssH[OSV_MOUSE_NUM];
    uint32_t voW[OSV_MOUSE_NUM];
    uint32_t voH[OSV_MOUSE_NUM];
};

// Zeroes the configuration and creates its semaphore: 0, or 1 when the semaphore fails.
int OSV_InitMouseCfg();
OsvMouseCfg *OSV_GetMouseCfg();
// The semaphore guarding the images, for a reader that copies them.
OsSem *OsvGetMouseSem();

int OSV_SetMouseMem(const OsvMouseAttr *attr);
int OS_SetMouseMem(uint32_t updateMem, uint32_t width, uint32_t height, uint32_t stride, const uint8_t *image);

// Bilinear scaling of a width x height image (rows srcStride bytes apart) into dstW x dstH
// (rows dstW * 4 bytes apart), edges clamped, each channel truncated.
void OsvScaleMouseImage(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                        uint32_t dstW, uint32_t dstH);

#endif

// The pointer images of the drawn mice: the image handed in by the service is kept, cropped to
// its rows and scaled into the three fixed sizes the graph library draws (16, 32 and 64 pixels
// square, four 8-bit channels per pixel).
#ifndef OSV_MOUSE_H
#define OSV_MOUSE_H

#include <cstddef>
#include <cstdint>

#include "osv_mouse_entry.h"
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


// The surface rectangle of one mouse, as the input/output logic builds it: 84 bytes.
struct OsvMouseSfRect {
    uint32_t enable; // 1 = show
    uint8_t mouseCpuId; // 0..7, 5 = the slave processor
    uint8_t reserved5[19];
    uint32_t voPort;
    uint32_t subIdx;
    uint32_t decCpuMark; // 105 in the slave copy when decCpuId is 4
    uint32_t decCpuId;
    uint32_t reserved40;
    uint32_t mouseSize; // 16, 32 or 64
    uint32_t sizeWord;
    int32_t x;
    int32_t y;
    uint32_t reserved60[2];
    uint32_t subL;
    uint32_t subT;
    uint32_t subR;
    uint32_t subB;
};
static_assert(sizeof(OsvMouseSfRect) == 84, "surface rectangle record");
static_assert(offsetof(OsvMouseSfRect, voPort) == 24 && offsetof(OsvMouseSfRect, decCpuMark) == 32, "words 6, 8");
static_assert(offsetof(OsvMouseSfRect, mouseSize) == 44 && offsetof(OsvMouseSfRect, x) == 52, "size, position");
static_assert(offsetof(OsvMouseSfRect, subL) == 68, "sub-picture rectangle");

#define OSV_MOUSE_SLAVE_CPU 5u
#define OSV_MSG_SLAVE_MOUSE_RECT 0xA012u
#define OSV_MOUSE_RECT_BUFF_TYPE 19u

int OS_SetMouseSfRect(uint32_t mouse, const OsvMouseSfRect *rect);
int OSV_SetMouseSfRect(uint32_t mouse, const OsvMouseSfRect *rect);
int OSV_SetMouseSfRect2Slave(uint32_t mouse, const OsvMouseSfRect *rect);
// The surface rectangle last applied to a mouse of this processor.
const OsvMouseSfRect *OsvGetMouseSfRect(uint32_t mouse);

// The library's mouse calls, each with its line; 0 or the library's result.
int OSV_OpenMouse(uint32_t mouse);
int OSV_CloseMouse(uint32_t mouse);
int OSV_SetMouseDisplay(uint32_t display);
int OSV_ShowLocalMouse(uint32_t mouse, uint32_t enable);
int OSV_UploadLocalMouse(uint32_t mouse, uint32_t queHandle);
int OSV_SetDispParam(uint32_t port, uint32_t a, uint32_t b, uint32_t c);

// A local mouse's parameters, kept from its first local operation until it is stopped; node
// 116 while it is attached to no input.
#define OSV_MOUSE_NOT_ATTACHED 116u
int OSV_SetLocalMouseIndependent(uint32_t mouse, uint32_t independent);
int OSV_SetLocalMouseParam(uint32_t mouse, uint32_t fps, uint32_t shape);
int OSV_AttachLocalMouse2Vi(uint32_t mouse, uint32_t viPort);

// The kept parameters of a mouse; false when it has none.
struct VlinkMouseParam;
bool OsvGetLocalMouseParam(uint32_t mouse, VlinkMouseParam *out);

#endif

// An I420 picture packed in one block of memory: width x height luma bytes, then the U and V
// planes of (width / 2) x (height / 2) each, every row without padding.
#ifndef VLINK_I420_LAYOUT_H
#define VLINK_I420_LAYOUT_H

#include <cstdint>

#include "osv_graphic_buffer.h"

inline OsvGraphicBufferInfo VlinkPackedI420Info(uint32_t width, uint32_t height)
{
    OsvGraphicBufferInfo info{};
    info.width = width;
    info.height = height;
    info.stride[0] = width;
    info.stride[1] = width / 2;
    info.stride[2] = width / 2;
    info.size = width * height * 3 / 2;
    info.format = VLINK_FORMAT_I420;
    return info;
}

inline OsvGraphicBufferAddr VlinkPackedI420Planes(uint8_t *data, uint32_t width, uint32_t height)
{
    OsvGraphicBufferAddr addr{};
    addr.addr[0] = data;
    addr.addr[1] = data + static_cast<size_t>(width) * height;
    addr.addr[2] = addr.addr[1] + static_cast<size_t>(width) * height / 4;
    return addr;
}

#endif

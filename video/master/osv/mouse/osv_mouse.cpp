// Keeping and scaling the drawn mice's pointer image. The attribute comes from the service's
// caller: its sizes are judged against each other before anything is copied or scaled.
#include "osv_mouse.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "osv_log.h"
#include "osv_slave_sync.h"
#include "osv_vlink_binding.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_os_config.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kBytesPerPixel = 4u;
// Side of the square image in each slot. Slot 0 is no scaled size: it holds the image in its own
// size, which is why loops over the scaled sizes start at 1.
const uint32_t kScaleSide[OSV_MOUSE_SCALE_NUM] = {0u, 16u, 32u, 64u};

// ShowMouse and HideMouse use this record without taking g_mouseSem themselves; their caller
// OSV_SetMouseSfRect holds it.
OsvMouseCfg g_mouseCfg;
OsSem g_mouseSem;
OsvMouseSfRect g_sfRect[OSV_MOUSE_NUM];
uint32_t g_lastSlaveDecCpuId = 0u;
// Touched only by the input/output task: not locked.
std::map<uint32_t, VlinkMouseParam> g_localMice;

// Finds the mouse's parameters or makes an entry that is zero but for strmNo and the not-attached
// mark. The reference stays good while other mice are added, as std::map does not move its
// entries; erasing this mouse in OSV_CloseMouse ends it.
VlinkMouseParam &LocalMouse(uint32_t mouse)
{
    auto it = g_localMice.find(mouse);
    if (it == g_localMice.end()) {
        VlinkMouseParam p;
        std::memset(&p, 0, sizeof p);
        p.viId = OSV_MOUSE_NOT_ATTACHED;
        p.strmNo = mouse;
        it = g_localMice.emplace(mouse, p).first;
    }
    return it->second;
}

// An attached mouse's parameters go to the library at once.
int HandToLibrary(uint32_t mouse, const VlinkMouseParam &p)
{
    // Parameters set before the attachment only stay in the map; OSV_AttachLocalMouse2Vi hands the
    // whole record over later.
    if (p.viId == OSV_MOUSE_NOT_ATTACHED) {
        return 0;
    }
    int ret = OsvVlink::VyraVideoMouseSetParam(mouse, &p);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "Mouse[%u] VyraVideoMouseSetParam failed! ret[%d]", mouse, ret);
    }
    return ret;
}

void Trace(uint32_t level, const char *func, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Logs under a function name given by the caller. The text is cut to 255 characters and a
// terminator, then passed on as the argument of a "%s", so a percent sign in it is not read as a
// format again.
void Trace(uint32_t level, const char *func, const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)std::vsnprintf(text, sizeof text, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    JBXV_Trace(JBXV_GetVideoTracLevel(), level, "OSV", func, __LINE__, "%s", text);
}

// Index of the scaled image drawn at a mouse size; 0 for a size the library does not draw.
uint32_t ScaleIndex(uint32_t size)
{
    // Starting at 1 keeps a size of 0 from matching slot 0. A size of 32 gives 2, and 48 gives 0
    // because the match must be exact.
    for (uint32_t i = 1u; i < OSV_MOUSE_SCALE_NUM; ++i) {
        if (kScaleSide[i] == size) {
            return i;
        }
    }
    return 0u;
}

// Show with the mouse's scaled image; the semaphore is held.
int ShowMouse(uint32_t mouse, const OsvMouseSfRect &r)
{
    const uint32_t idx = ScaleIndex(r.mouseSize);
    if (idx == 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "Wrong mouse Size: mouseSize[%d]", static_cast<int>(r.mouseSize));
        OSV_TRACE(OSV_TRACE_ERROR, "open mouse failed! mouseId[%u].", mouse);
        return 1;
    }
    VyraVideoMouseRenderParam p;
    std::memset(&p, 0, sizeof p);
    p.isShow = 1u;
    p.mouseSize = r.mouseSize;
    // The record has no pointer-wide word for the scaled image: the library draws from its own
    // cursor source and reads neither the image nor its length.
    p.reserved16[1] = g_mouseCfg.mouseMem.scaleMemLen[idx];
    p.mouseTypeId = r.sizeWord;
    p.posX = r.x;
    p.posY = r.y;
    p.reserved36[0] = static_cast<uint32_t>(r.x) + r.mouseSize;
    p.reserved36[1] = static_cast<uint32_t>(r.y) + r.mouseSize;
    // A new image or a changed size raises the flag. One show call carries it and the flag is
    // dropped, so later moves of the pointer do not ask for a refresh.
    if (g_mouseCfg.update != 0u) {
        Trace(OSV_TRACE_INFO, "OSV_ShowMouse", "mouseMem update: mouseId[%d]", static_cast<int>(mouse));
        p.reserved4[0] = 1u;
        g_mouseCfg.update = 0u;
    }
    if (OsvVlink::VyraVideoShowMouse(mouse, &p) != 0) {
        Trace(OSV_TRACE_ERROR, "OSV_ShowMouse", "VyraVideoShowMouse failed!");
        OSV_TRACE(OSV_TRACE_ERROR, "open mouse failed! mouseId[%u].", mouse);
        return 1;
    }
    Trace(OSV_TRACE_INFO, "OSV_ShowMouse", "OSV_ShowMouse success");
    g_mouseCfg.show[mouse] = 1u;
    return 0;
}

// Needs g_mouseSem held and a mouse below OSV_MOUSE_NUM, as the arrays are indexed unchecked. A
// failed library call leaves the state untouched, so the hide can be tried again.
int HideMouse(uint32_t mouse)
{
    if (g_mouseCfg.show[mouse] == 0u) {
        return 0;
    }
    int ret = OsvVlink::VyraVideoHideMouse(mouse);
    if (ret != 0) {
        Trace(OSV_TRACE_ERROR, "OSV_HideMouse", "HideMouse failed mouseId[%d]", static_cast<int>(mouse));
        return ret;
    }
    Trace(OSV_TRACE_INFO, "OSV_HideMouse", "OSV_HideMouse success");
    g_mouseCfg.show[mouse] = 0u;
    g_mouseCfg.voChn[mouse] = 0u;
    g_mouseCfg.vpssW[mouse] = 0u;
    g_mouseCfg.vpssH[mouse] = 0u;
    // For mouse 0 this also clears the size that OSV_SetMouseSfRect keeps in voW[0], so the next
    // show counts as a change of size and raises the update flag.
    g_mouseCfg.voW[mouse] = 0u;
    g_mouseCfg.voH[mouse] = 0u;
    return 0;
}

void FreeScaled(OsvMouseMem &mem)
{
    // The loop variable refers to the pointer in the record itself, so setting it to null sticks
    // and a second call finds nothing to free.
    for (uint8_t *&p : mem.scaleMemAddr) {
        if (p != nullptr) {
            JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_INFO, "OSV", "CleanMouseMem", __LINE__,
                       "OSV_FREE mouseMem->scaleMemAddr");
            std::free(p);
            p = nullptr;
        }
    }
}

// May run when no copy is kept, since free accepts a null pointer. The lengths in the record stay,
// which is why OSV_SetMouseMem tests the pointer before it compares them.
void FreeKept(OsvMouseMem &mem)
{
    std::free(mem.memAddr);
    mem.memAddr = nullptr;
}

// The kept copy, its rows and the scaled sizes fit each other: the copy holds height rows of
// stride bytes and each row holds width pixels.
bool SizesFit(const OsvMouseAttr &a)
{
    // The division avoids width * 4, which could wrap in 32 bits. A stride of 130 holds 130 / 4 =
    // 32 whole pixels: a width of 32 passes, 33 does not.
    if (a.width == 0u || a.height == 0u || a.stride / kBytesPerPixel < a.width) {
        return false;
    }
    return static_cast<uint64_t>(a.height) * a.stride <= a.memAddrLen;
}

}  // namespace

// Scales by bilinear interpolation: each target pixel is mapped back to a fractional source
// position and mixed from the four pixels around it. Width and height must be at least 1, since 0
// - 1 would wrap; SizesFit sees to that for OSV_SetMouseMem. The target has no row padding and
// needs dstW * dstH * 4 bytes.
void OsvScaleMouseImage(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                        uint32_t dstW, uint32_t dstH)
{
    for (uint32_t y = 0u; y < dstH; ++y) {
        // The conversion to double comes first, so the product cannot wrap and the division keeps
        // its fraction.
        const double sy = static_cast<double>(y) * height / dstH;
        uint32_t y0 = static_cast<uint32_t>(sy);
        const double fy = sy - y0;
        uint32_t y1 = y0 + 1u;
        // The last source row has none below it, so both rows become that one and fy no longer
        // matters. From 32 rows to 64, y = 63 gives sy = 31.5 and uses row 31 twice.
        if (y0 >= height - 1u) {
            y0 = height - 1u;
            y1 = height - 1u;
        }
        for (uint32_t x = 0u; x < dstW; ++x) {
            // From 32 pixels to 64, x = 1 gives sx = 0.5: x0 = 0, x1 = 1 and half of each. From 32
            // to 16, sx = 2 * x has no fraction, so every second pixel is taken alone.
            const double sx = static_cast<double>(x) * width / dstW;
            uint32_t x0 = static_cast<uint32_t>(sx);
            const double fx = sx - x0;
            uint32_t x1 = x0 + 1u;
            if (x0 >= width - 1u) {
                x0 = width - 1u;
                x1 = width - 1u;
            }
            const uint8_t *p00 = src + static_cast<size_t>(y0) * srcStride + x0 * kBytesPerPixel;
            const uint8_t *p01 = src + static_cast<size_t>(y0) * srcStride + x1 * kBytesPerPixel;
            const uint8_t *p10 = src + static_cast<size_t>(y1) * srcStride + x0 * kBytesPerPixel;
            const uint8_t *p11 = src + static_cast<size_t>(y1) * srcStride + x1 * kBytesPerPixel;
            uint8_t *out = dst + (static_cast<size_t>(y) * dstW + x) * kBytesPerPixel;
            for (uint32_t c = 0u; c < kBytesPerPixel; ++c) {
                const double v = p00[c] * (1.0 - fx) * (1.0 - fy) + p01[c] * fx * (1.0 - fy) +
                                 p10[c] * (1.0 - fx) * fy + p11[c] * fx * fy;
                // The weights add up to 1, so the value stays within 0 to 255. The cast cuts off
                // the fraction: halves of 0 and 255 give 127.5, stored as 127.
                out[c] = static_cast<uint8_t>(v);
            }
        }
    }
}

// Frees before it zeroes, as the memset would otherwise lose the pointers to the images. On the
// first call the static record is all zero and there is nothing to free. It runs without the
// semaphore, which it creates last, so it has to finish before other calls use the mouse state.
int OSV_InitMouseCfg()
{
    FreeScaled(g_mouseCfg.mouseMem);
    FreeKept(g_mouseCfg.mouseMem);
    std::memset(&g_mouseCfg, 0, sizeof g_mouseCfg);
    std::memset(g_sfRect, 0, sizeof g_sfRect);
    g_lastSlaveDecCpuId = 0u;
    g_localMice.clear();
    if (OsvSmCreate(&g_mouseSem, 0, 1u) != 0) {
        return 1;
    }
    OSV_TRACE(OSV_TRACE_DEBUG, "OSV_InitMouseCfg success!");
    return 0;
}

OsvMouseCfg *OSV_GetMouseCfg()
{
    return &g_mouseCfg;
}

OsSem *OsvGetMouseSem()
{
    return &g_mouseSem;
}

// Keeps a copy of the caller's image and builds the scaled ones from it. The caller's buffer must
// hold memAddrLen bytes and stays the caller's. It must not be the kept copy itself, which may be
// freed before the image is read.
int OSV_SetMouseMem(const OsvMouseAttr *attr)
{
    if (attr == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "input null");
        return 1;
    }
    const OsvMouseAttr &a = *attr;
    // Everything is judged before the semaphore is taken, so refused input leaves the old image in
    // use. Since height * stride is at most memAddrLen, the limit on that length bounds the later
    // copies too.
    if (a.memAddr == nullptr || a.memAddrLen < 1u || a.memAddrLen > OSV_MOUSE_MEM_MAX || !SizesFit(a)) {
        OSV_TRACE(OSV_TRACE_ERROR, "Invalid input. mouseNewAttr->memAddrLen[%d], stride[%d], height[%d].",
                  static_cast<int>(a.memAddrLen), static_cast<int>(a.stride), static_cast<int>(a.height));
        return 1;
    }
    OsvMouseMem &mem = g_mouseCfg.mouseMem;
    OsvSmP(&g_mouseSem);
    // The old allocation is kept only when length, stride and height are the same and the caller
    // does not ask for a refresh with updateMem 1. The pixels are copied either way, but only the
    // other path raises the update flag.
    const bool reuse = mem.memAddr != nullptr && mem.memAddrLen != 0u && a.updateMem != 1u &&
                       a.memAddrLen == mem.memAddrLen && a.stride == mem.stride && a.height == mem.height;
    if (!reuse) {
        OSV_TRACE(OSV_TRACE_INFO,
                  "refresh: updateMem[%d], new mouseNewAttr->memAddrLen[%d], stride[%d], height[%d], old "
                  "memAddrLen[%d], stride[%d], height[%d].",
                  static_cast<int>(a.updateMem), static_cast<int>(a.memAddrLen), static_cast<int>(a.stride),
                  static_cast<int>(a.height), static_cast<int>(mem.memAddrLen), static_cast<int>(mem.stride),
                  static_cast<int>(mem.height));
        FreeKept(mem);
        mem.memAddr = static_cast<uint8_t *>(std::calloc(a.memAddrLen, 1u));
        if (mem.memAddr == nullptr) {
            OsvSmV(&g_mouseSem);
            OSV_TRACE(OSV_TRACE_ERROR, "malloc memAddr failed!");
            return 1;
        }
        g_mouseCfg.update = 1u;
    }
    // Width is compared only here: the kept copy's size follows length, stride and height.
    mem.width = a.width;
    mem.height = a.height;
    mem.stride = a.stride;
    mem.memAddrLen = a.memAddrLen;
    std::memcpy(mem.memAddr, a.memAddr, a.memAddrLen);
    OSV_TRACE(OSV_TRACE_DEBUG, "Scale Mouse begin. mouseNewAttr->memAddrLen[%d].", static_cast<int>(a.memAddrLen));
    // Cannot wrap: SizesFit has compared the same product in 64 bits with memAddrLen. Bytes of the
    // copy past height * stride take no part in the scaling.
    const uint32_t cropLen = a.height * a.stride;
    mem.scaleMemLen[0] = cropLen;
    for (uint32_t i = 1u; i < OSV_MOUSE_SCALE_NUM; ++i) {
        mem.scaleMemLen[i] = kScaleSide[i] * kScaleSide[i] * kBytesPerPixel;
    }
    FreeScaled(mem);
    for (uint32_t i = 0u; i < OSV_MOUSE_SCALE_NUM; ++i) {
        mem.scaleMemAddr[i] = static_cast<uint8_t *>(std::calloc(mem.scaleMemLen[i], 1u));
        if (mem.scaleMemAddr[i] == nullptr) {
            FreeScaled(mem);
            OsvSmV(&g_mouseSem);
            OSV_TRACE(OSV_TRACE_ERROR, "Scale Mouse end failed! mouseNewAttr->memAddrLen[%d].",
                      static_cast<int>(a.memAddrLen));
            FreeKept(mem);
            return 1;
        }
    }
    // Whole rows with their padding are copied, so slot 0 has the layout of the kept copy and is
    // scaled with the same stride.
    for (uint32_t row = 0u; row < a.height; ++row) {
        std::memcpy(mem.scaleMemAddr[0] + static_cast<size_t>(row) * a.stride,
                    mem.memAddr + static_cast<size_t>(row) * a.stride, a.stride);
    }
    JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_DEBUG, "OSV", "OSV_ScaleMouse", __LINE__, "cropMemLen[%d] stride[%d]",
               static_cast<int>(cropLen), static_cast<int>(a.stride));
    for (uint32_t i = 1u; i < OSV_MOUSE_SCALE_NUM; ++i) {
        OsvScaleMouseImage(mem.scaleMemAddr[0], a.width, a.height, a.stride, mem.scaleMemAddr[i], kScaleSide[i],
                           kScaleSide[i]);
    }
    // The library draws the 64-pixel image without its last two rows.
    const uint32_t row64 = 64u * kBytesPerPixel;
    std::memset(mem.scaleMemAddr[3] + 62u * row64, 0, 2u * row64);
    OsvSmV(&g_mouseSem);
    OSV_TRACE(OSV_TRACE_DEBUG, "Scale Mouse end ok. mouseNewAttr->memAddrLen[%d].", static_cast<int>(a.memAddrLen));
    return 0;
}

// The image must hold height * stride bytes: the caller gives no length to check that against.
int OS_SetMouseMem(uint32_t updateMem, uint32_t width, uint32_t height, uint32_t stride, const uint8_t *image)
{
    if (image == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "Invalid input.");
        return 1;
    }
    OsvMouseAttr attr{};
    attr.updateMem = updateMem;
    attr.width = width;
    attr.height = height;
    attr.stride = stride;
    // A product that wraps in 32 bits is refused by OSV_SetMouseMem: 65537 rows of 65536 bytes
    // give 65536 here but 4295032832 in the 64-bit test of SizesFit.
    attr.memAddrLen = height * stride;
    attr.memAddr = image;
    OSV_TRACE(OSV_TRACE_INFO, "attrsize is %d.", static_cast<int>(sizeof attr));
    OSV_TRACE(OSV_TRACE_INFO, "set master mouseAttr begin.");
    int ret = OSV_SetMouseMem(&attr);
    OSV_TRACE(OSV_TRACE_INFO, "set master mouseAttr end, ret[%d].", ret);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "set master mouseAttr failed!");
        return 1;
    }
    return 0;
}

const OsvMouseSfRect *OsvGetMouseSfRect(uint32_t mouse)
{
    return mouse < OSV_MOUSE_NUM ? &g_sfRect[mouse] : nullptr;
}

int OSV_SetMouseSfRect(uint32_t mouse, const OsvMouseSfRect *rect)
{
    if (mouse >= OSV_MOUSE_NUM || rect == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid input. mouseId[%u].", mouse);
        return 1;
    }
    OsvSmP(&g_mouseSem);
    int ret = 0;
    if (rect->enable == 1u) {
        // Stored before the show, so it is the last rectangle asked for, even if the library
        // refuses it. A hide leaves it as it is.
        g_sfRect[mouse] = *rect;
        // The first words of the output sizes keep the size last applied.
        if (rect->mouseSize != g_mouseCfg.voW[0]) {
            Trace(OSV_TRACE_INFO, "OSV_GetV811ScaleMem", "Change mouse Size: mouseSize[%d]-->[%d]",
                  static_cast<int>(g_mouseCfg.voW[0]), static_cast<int>(rect->mouseSize));
            // All mice share this one word: a size that differs from the last one applied for any
            // of them raises the update flag.
            g_mouseCfg.voW[0] = rect->mouseSize;
            g_mouseCfg.voH[0] = rect->mouseSize;
            g_mouseCfg.update = 1u;
        }
        ret = ShowMouse(mouse, *rect);
    } else {
        ret = HideMouse(mouse);
    }
    OsvSmV(&g_mouseSem);
    return ret;
}

// Packs the rectangle into a message buffer and posts it to the slave. The paths that fail after
// the buffer was obtained return it here; after a successful send it is left to the message and
// must not be touched.
int OSV_SetMouseSfRect2Slave(uint32_t mouse, const OsvMouseSfRect *rect)
{
    if (mouse >= OSV_MOUSE_NUM || rect == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid input. mouseId[%d].", static_cast<int>(mouse));
        return 1;
    }
    void *buffer = JBXV_GetBuffer_FuncLine(OSV_MOUSE_RECT_BUFF_TYPE, sizeof(OsvMouseSfRect), __func__,
                                           static_cast<uint32_t>(__LINE__));
    if (buffer == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null mouseParam!");
        return 1;
    }
    const uint32_t heapLen = JBXV_GetHeapSizeByBuffType(OSV_MOUSE_RECT_BUFF_TYPE);
    if (heapLen < sizeof(OsvMouseSfRect)) {
        (void)JBXV_ReturnBuffer_FuncLine(buffer, heapLen, OSV_MOUSE_RECT_BUFF_TYPE, __func__,
                                         static_cast<uint32_t>(__LINE__));
        OSV_TRACE(OSV_TRACE_ERROR, "mem copy_s failed.");
        return 1;
    }
    std::memset(buffer, 0, heapLen);
    // The caller's rectangle is const, so the mark for decCpuId 4 is set on a copy and the caller
    // does not see it.
    OsvMouseSfRect copy = *rect;
    if (copy.decCpuId == 4u) {
        copy.decCpuMark = 105u;
    }
    std::memcpy(buffer, &copy, sizeof copy);
    if (copy.enable == 1u && copy.decCpuId != g_lastSlaveDecCpuId) {
        OSV_TRACE(OSV_TRACE_INFO, "slave mouseDecCpuId is change! oldId is [%d], newId is [%d].",
                  static_cast<int>(g_lastSlaveDecCpuId), static_cast<int>(copy.decCpuId));
        OSV_DLOG("slave mouseDecCpuId is change! oldId is [%d], newId is [%d].", static_cast<int>(g_lastSlaveDecCpuId),
                 static_cast<int>(copy.decCpuId));
        g_lastSlaveDecCpuId = copy.decCpuId;
    }
    TagJbxvSmsg m;
    std::memset(&m, 0, sizeof m);
    m.ulWithData = 1u;
    m.ulBuffType = OSV_MOUSE_RECT_BUFF_TYPE;
    m.usMsgID = static_cast<uint16_t>(OSV_MSG_SLAVE_MOUSE_RECT);
    m.usSubMsgID = static_cast<uint16_t>(mouse);
    // The first parameter holds the buffer's address and the second the record's length; the mouse
    // index travels as the sub-message id.
    m.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    m.ulParam2 = sizeof(OsvMouseSfRect);
    const uint32_t slave = VyraVideoGetSlaveCpuId();
    OSV_TRACE(OSV_TRACE_DEBUG, "MSC msg begin, usMsgID[0x%x], slaveCpuId[0x%x].", OSV_MSG_SLAVE_MOUSE_RECT, slave);
    int ret = JBXV_SendMsg(VyraVideoGetCpuId(), TASKIDX_VIO, slave, TASKIDX_VLKS, m);
    OSV_TRACE(OSV_TRACE_DEBUG, "MSC msg end, usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", OSV_MSG_SLAVE_MOUSE_RECT,
              slave, static_cast<unsigned>(ret));
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "MSC msg failed! usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].",
                  OSV_MSG_SLAVE_MOUSE_RECT, slave, static_cast<unsigned>(ret));
        (void)JBXV_ReturnBuffer_FuncLine(buffer, heapLen, OSV_MOUSE_RECT_BUFF_TYPE, __func__,
                                         static_cast<uint32_t>(__LINE__));
        return ret;
    }
    return 0;
}

// Chooses where the rectangle is applied: OSV_MOUSE_SLAVE_CPU goes to the slave by message, every
// other mouseCpuId below 8 is handled here. Success for the slave means that the message was sent,
// not that the pointer is drawn.
int OS_SetMouseSfRect(uint32_t mouse, const OsvMouseSfRect *rect)
{
    if (mouse >= OSV_MOUSE_NUM || rect == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid input. mouseId[%d].", static_cast<int>(mouse));
        return 1;
    }
    if (rect->mouseCpuId >= 8u) {
        OSV_TRACE(OSV_TRACE_DEBUG, "invalid mouseCpuId[%d]! ", static_cast<int>(rect->mouseCpuId));
        return 1;
    }
    int ret = 0;
    if (rect->mouseCpuId == OSV_MOUSE_SLAVE_CPU) {
        if (IsSlaveNormal() == 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "msc sync abnormal! can't set slave !");
            return 1;
        }
        OSV_TRACE(OSV_TRACE_DEBUG, "request slave to set mouseRect begin.");
        ret = OSV_SetMouseSfRect2Slave(mouse, rect);
        OSV_TRACE(OSV_TRACE_DEBUG, "request slave to set mouse end, ret[%d].", ret);
        if (ret != 0) {
            OSV_TRACE(2u, "request slave to set mouse failed! ret[%d].", ret);
        }
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "set master mouseRect begin.");
    ret = OSV_SetMouseSfRect(mouse, rect);
    OSV_TRACE(OSV_TRACE_DEBUG, "set master mouseRect end, ret[%d].", ret);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "set master mouseRect failed!");
    }
    return ret;
}

int OSV_OpenMouse(uint32_t mouse)
{
    int ret = OsvVlink::VyraVideoMouseStart(mouse);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoMouseStart failed!");
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV_OpenMouse success");
    return 0;
}

// The parameters are dropped only once the library has stopped the mouse; after a failure they
// stay. A mouse opened again needs its parameters set anew before it can be attached, and closing
// is the way to undo a single attachment.
int OSV_CloseMouse(uint32_t mouse)
{
    int ret = OsvVlink::VyraVideoMouseStop(mouse);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoMouseStop failed!");
        return ret;
    }
    g_localMice.erase(mouse);
    OSV_TRACE(OSV_TRACE_INFO, "OSV_CloseMouse success");
    return 0;
}

int OSV_SetMouseDisplay(uint32_t display)
{
    int ret = OsvVlink::VyraVideoSetMouseDisplay(display);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoSetMouseDisplay failed!");
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV_SetMouseDisplay success");
    return 0;
}

// Works on the library alone: it takes no semaphore and leaves g_mouseCfg.show as it is, so
// HideMouse does not count a mouse shown here as shown.
int OSV_ShowLocalMouse(uint32_t mouse, uint32_t enable)
{
    int ret = 0;
    if (enable != 0u) {
        VyraVideoMouseRenderParam p;
        std::memset(&p, 0, sizeof p);
        ret = OsvVlink::VyraVideoShowMouse(mouse, &p);
        if (ret != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoShowMouse failed!");
            return ret;
        }
    } else {
        ret = OsvVlink::VyraVideoHideMouse(mouse);
        if (ret != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoHideMouse failed!");
            return ret;
        }
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV_ShowLocalMouse success, enable %d", static_cast<int>(enable));
    return 0;
}

int OSV_UploadLocalMouse(uint32_t mouse, uint32_t queHandle)
{
    int ret = OsvVlink::VyraVideoUploadLocalMouse(mouse, queHandle);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "uploadLocalMouse failed!");
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV_UploadLocalMouse success");
    return 0;
}

int OSV_SetDispParam(uint32_t port, uint32_t a, uint32_t b, uint32_t c)
{
    int ret = OsvVlink::VyraVideoSetDispParam(port, a, b, c);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoSetDispParam failed!");
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV_SetDispParam success");
    return 0;
}

int OSV_SetLocalMouseIndependent(uint32_t mouse, uint32_t independent)
{
    VlinkMouseParam &p = LocalMouse(mouse);
    p.isIndependent = static_cast<uint8_t>(independent);
    int ret = HandToLibrary(mouse, p);
    if (ret != 0) {
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV_SetLocalMouseIndependent [%u][%d] success", mouse, static_cast<int>(independent));
    return 0;
}

int OSV_SetLocalMouseParam(uint32_t mouse, uint32_t fps, uint32_t shape)
{
    VlinkMouseParam &p = LocalMouse(mouse);
    p.mouseBaseParam.framerate = fps;
    p.mouseShape = shape;
    p.mouseInfoSendFunc = OsGetSendMouseInfoCb();
    int ret = HandToLibrary(mouse, p);
    if (ret != 0) {
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV_SetLocalMouseParam [%u] success, fps[%u], shape[%u]", mouse, fps, shape);
    return 0;
}

// Ties a mouse to an input. Its parameters must have been set before, since this call makes no
// entry for it. An attached mouse is refused, even for the same port, until it has been closed.
int OSV_AttachLocalMouse2Vi(uint32_t mouse, uint32_t viPort)
{
    auto it = g_localMice.find(mouse);
    if (it == g_localMice.end()) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_AttachLocalMouse2Vi failed! mouseId[%u] has not set params", mouse);
        return 1;
    }
    VlinkMouseParam &p = it->second;
    if (p.viId != OSV_MOUSE_NOT_ATTACHED) {
        OSV_TRACE(OSV_TRACE_ERROR, "mouseId[%u] has been attach to inPort[%d]", mouse, static_cast<int>(viPort));
        return 1;
    }
    unsigned node = OSV_MOUSE_NOT_ATTACHED;
    if (OsvGetNodeIdxByVi(viPort, &node) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV Attach Mouse[%u] to Vi[%u] failed!", mouse, viPort);
        return 1;
    }
    const uint32_t before = p.viId;
    // The record takes the node index found for the port, not the port number. It has to be in
    // place before the call, because the library is given the whole record.
    p.viId = node;
    int ret = OsvVlink::VyraVideoMouseSetParam(mouse, &p);
    if (ret != 0) {
        // A refused attachment leaves the mouse unattached.
        p.viId = before;
        OSV_TRACE(OSV_TRACE_ERROR, "OSV Attach Mouse[%u] to Vi[%u] failed! ret[%d]", mouse, viPort, ret);
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV Attach Mouse[%u] to Vi[%u] success", mouse, viPort);
    return 0;
}

int OsvMouseStart(uint32_t mouse)
{
    const int ret = OSV_OpenMouse(mouse);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_OpenMouse failed!");
    }
    return ret;
}

int OsvMouseStop(uint32_t mouse)
{
    const int ret = OSV_CloseMouse(mouse);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_CloseMouse failed!");
    }
    return ret;
}

int OsvSetMouseDisplay(uint32_t display)
{
    const int ret = OSV_SetMouseDisplay(display);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_SetMouseDisplay failed!");
    }
    return ret;
}

int OsvSetMouseShowEnable(uint32_t mouse, uint32_t enable)
{
    const int ret = OSV_ShowLocalMouse(mouse, enable);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_ShowLocalMouse failed!");
    }
    return ret;
}

int OsvSetLocalMouseIndependent(uint32_t mouse, uint32_t independent)
{
    return OSV_SetLocalMouseIndependent(mouse, independent);
}

int OsvSetLocalMouseParam(uint32_t mouse, const VyraVideoMouseParam *param)
{
    if (param == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "param is null! mouseId[%u].", mouse);
        return 1;
    }
    // The logic's 8-byte pair: frame rate, then shape.
    uint32_t pair[2];
    // Copied as bytes, so the struct's own field names and alignment play no part; it must be at
    // least 8 bytes long. Words of 30 and 1 set frame rate 30 and shape 1.
    std::memcpy(pair, reinterpret_cast<const uint8_t *>(param), sizeof pair);
    return OSV_SetLocalMouseParam(mouse, pair[0], pair[1]);
}

int OsvAttachLocalMouse2Vi(uint32_t mouse, uint32_t viPort)
{
    return OSV_AttachLocalMouse2Vi(mouse, viPort);
}

int OsvSetLocalMouseQueHandle(uint32_t mouse, uint32_t queHandle)
{
    const int ret = OSV_UploadLocalMouse(mouse, queHandle);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_UploadLocalMouse failed!");
    }
    return ret;
}

// Gives a copy, so the caller's later changes do not reach the map. Nothing is created for an
// unknown mouse, and the output is untouched when the result is false.
bool OsvGetLocalMouseParam(uint32_t mouse, VlinkMouseParam *out)
{
    auto it = g_localMice.find(mouse);
    if (it == g_localMice.end() || out == nullptr) {
        return false;
    }
    *out = it->second;
    return true;
}

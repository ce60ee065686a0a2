// The engine's frame functions: a block of ten entries written by the engine's registration
// after start-up and read on the graph library's node threads, so every entry is an atomic
// pointer (acquire on read, release on write).
#include "osv_frame_callbacks.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "osv_log.h"
#include "osv_run_ctrl.h"
#include "vlink_records.h"
#include "osvideo_seam.h"
#include "vyra_video_os_config.h"

// The engine's functions go into the graph's encoder records as they are.
static_assert(std::is_same_v<OsEncProcessBufferFunc, VlinkEncOutFunc>, "encoder frame function type");
static_assert(std::is_same_v<OsEncCreateFunc, VlinkEncCreateFunc>, "encoder creation function type");
static_assert(std::is_same_v<OsVdmProcessBufferFunc, VlinkVoFrameSinkFunc>, "virtual camera frame sink type");
static_assert(std::is_same_v<OsDecReleaseBufferFunc, VlinkDecReturnFunc>, "decoded picture return type");

namespace {

constexpr uint32_t kNodeKindEncoder = 12u;
constexpr uint32_t kNodeKindUvcEncoder = 13u;
constexpr uint32_t kNodeKindOutput20 = 20u;
constexpr uint32_t kNodeKindOutput21 = 21u;
constexpr int kDecNotTaken = 0xFFF000;
constexpr unsigned kTraceWarning = 2u;

struct CallbackBlock {
    std::atomic<OsDecReleaseBufferFunc> decRelease{nullptr};
    std::atomic<OsEncProcessBufferFunc> encProcess{nullptr};
    std::atomic<OsEncCreateFunc> encCreate{nullptr};
    std::atomic<uint32_t> dataAuxInKey{0};
    std::atomic<OsEncProcessBufferFunc> outputProcess{nullptr};
    std::atomic<OsEncProcessBufferFunc> localOutputProcess{nullptr};
    std::atomic<OsVdmProcessBufferFunc> vdmProcess{nullptr};
    std::atomic<OsMouseInfoSendFunc> mouseInfoSend{nullptr};
    std::atomic<OsImageHeaderMallocFunc> headerMalloc{nullptr};
    std::atomic<OsImageHeaderFreeFunc> headerFree{nullptr};
};

CallbackBlock g_block;

template <typename Fn>
int Store(std::atomic<Fn> &entry, Fn fn)
{
    if (fn == nullptr) {
        return 1;
    }
    entry.store(fn, std::memory_order_release);
    return 0;
}

} // namespace

void OsvClearFrameCallbacks()
{
    g_block.decRelease.store(nullptr, std::memory_order_release);
    g_block.encProcess.store(nullptr, std::memory_order_release);
    g_block.encCreate.store(nullptr, std::memory_order_release);
    g_block.dataAuxInKey.store(0u, std::memory_order_release);
    g_block.outputProcess.store(nullptr, std::memory_order_release);
    g_block.localOutputProcess.store(nullptr, std::memory_order_release);
    g_block.vdmProcess.store(nullptr, std::memory_order_release);
    g_block.mouseInfoSend.store(nullptr, std::memory_order_release);
    g_block.headerMalloc.store(nullptr, std::memory_order_release);
    g_block.headerFree.store(nullptr, std::memory_order_release);
}

int OS_SetDecReleaseBuffer(OsDecReleaseBufferFunc fn)
{
    return Store(g_block.decRelease, fn);
}

int OS_SetEncProcessBuffer(OsEncProcessBufferFunc fn)
{
    if (fn == nullptr) {
        return 1;
    }
    g_block.encProcess.store(fn, std::memory_order_release);
    g_block.outputProcess.store(fn, std::memory_order_release);
    g_block.localOutputProcess.store(VideoVlinkProcessOneFrame, std::memory_order_release);
    return 0;
}

int OS_SetEncCreate(OsEncCreateFunc fn)
{
    return Store(g_block.encCreate, fn);
}

int OS_SetVdmProcessBuffer(OsVdmProcessBufferFunc fn)
{
    if (fn == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "vdmOutFunc is nullptr");
        return 1;
    }
    return Store(g_block.vdmProcess, fn);
}

int OS_SetMouseInfoSendFunc(OsMouseInfoSendFunc fn)
{
    if (fn == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "MouseInfoSendFunc is nullptr");
        return 1;
    }
    return Store(g_block.mouseInfoSend, fn);
}

int OS_SetImageHeaderMalloc(OsImageHeaderMallocFunc fn)
{
    return Store(g_block.headerMalloc, fn);
}

int OS_SetImageHeaderFree(OsImageHeaderFreeFunc fn)
{
    return Store(g_block.headerFree, fn);
}

OsDecReleaseBufferFunc OsGetDecReleaseBuffer(void)
{
    return g_block.decRelease.load(std::memory_order_acquire);
}

OsEncProcessBufferFunc OsGetEncProcessBuffer(void)
{
    return g_block.encProcess.load(std::memory_order_acquire);
}

OsEncCreateFunc OsGetEncCreateFunc(void)
{
    return g_block.encCreate.load(std::memory_order_acquire);
}

uint32_t OS_GetDataAuxInKey(void)
{
    return g_block.dataAuxInKey.load(std::memory_order_acquire);
}

OsEncProcessBufferFunc OsGetOutputProcessBuffer(void)
{
    return g_block.outputProcess.load(std::memory_order_acquire);
}

OsEncProcessBufferFunc OsGetLocalOutputProcessBuffer(void)
{
    return g_block.localOutputProcess.load(std::memory_order_acquire);
}

OsVdmProcessBufferFunc OsGetVdmProcessBuffer(void)
{
    return g_block.vdmProcess.load(std::memory_order_acquire);
}

OsMouseInfoSendFunc OsGetSendMouseInfoCb(void)
{
    return g_block.mouseInfoSend.load(std::memory_order_acquire);
}

OsImageHeaderMallocFunc OsGetImageHeaderMalloc(void)
{
    return g_block.headerMalloc.load(std::memory_order_acquire);
}

OsImageHeaderFreeFunc OsGetImageHeaderFree(void)
{
    return g_block.headerFree.load(std::memory_order_acquire);
}

unsigned VideoVlinkProcessOneFrame(unsigned imgNo, unsigned b, unsigned type, void *frame)
{
    if (frame == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null buf! imgNo[%u].", imgNo);
        return 0;
    }
    auto *record = static_cast<VlinkEncFrameInfo *>(frame);
    record->colourDepth = 2u;
    record->colourGamut = 1u;
    record->dynamicRange = 0u;
    OsEncProcessBufferFunc out = g_block.outputProcess.load(std::memory_order_acquire);
    if (out == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null outputFunc! imgNo[%u].", imgNo);
        return 0;
    }
    const unsigned ret = out(imgNo, b, type, frame);
    const int kind = static_cast<int>(type);
    if (ret != 0u) {
        OSV_TRACE(OSV_TRACE_DEBUG, "Func success. imgNo[%u], Type[%d], d[%d], g[%d], d[%d].", imgNo, kind, 2, 1, 0);
        return ret;
    }
    OSV_TRACE(OSV_TRACE_ERROR, "Func failed! imgNo[%u], Type[%d], d[%d], g[%d], d[%d].", imgNo, kind, 2, 1, 0);
    return 0;
}

int OS_EncReleaseBuffer(unsigned imgNo, VlinkEncFrameInfo *frame)
{
    if (frame == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null data! ulImgNo[%u].", imgNo);
        return 1;
    }
    switch (frame->enNodeType) {
    case kNodeKindOutput20:
    case kNodeKindOutput21:
        return 0;
    case kNodeKindEncoder:
    case kNodeKindUvcEncoder:
        return VlinkReleaseEncFrame(frame);
    default:
        return 1;
    }
}

int OsvDecProcessBuffer(unsigned imgNo, unsigned viPort, void *frame)
{
    if (frame == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null data! viPort[%d], imgNo[%d].", static_cast<int>(viPort),
                  static_cast<int>(imgNo));
        return 1;
    }
    unsigned node = 0;
    if (OsvGetNodeIdxByVi(viPort, &node) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetNodeIdxByVi failed! viPort[%d], imgNo[%d].", static_cast<int>(viPort),
                  static_cast<int>(imgNo));
        return 1;
    }
    int ret = VlinkReceiveDecFrame(node, imgNo, frame);
    OSV_TRACE(OSV_TRACE_DEBUG, "ReceiveDecFrame end: ret[0x%x]. imgNo[%d], viPort[%d], ulDecNod[%d].",
              static_cast<unsigned>(ret), static_cast<int>(imgNo), static_cast<int>(viPort), static_cast<int>(node));
    if (ret != 0 && ret != kDecNotTaken) {
        OSV_TRACE(kTraceWarning, "ReceiveDecFrame failed! imgNo[%d], viPort[%d], ulDecNod[%d].",
                  static_cast<int>(imgNo), static_cast<int>(viPort), static_cast<int>(node));
    }
    return ret;
}

// The engine names the picture's image number its decoder port and the input port its output
// value: the two are passed on in their order.
int OS_DecProcessBuffer(uint32_t osDecPort, uint32_t outputValue, void *picture)
{
    if (auto fn = VideoOsVideoSeamTable().decProcessBuffer; fn != nullptr) {
        return fn(osDecPort, outputValue, picture);
    }
    return OsvDecProcessBuffer(osDecPort, outputValue, picture);
}

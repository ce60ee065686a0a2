// The layer's start-up, the snapshot request and the forwarders.
#include "osv_startup.h"

#include <atomic>
#include <cstdio>

#include "osv_eptz.h"
#include "osv_frame_callbacks.h"
#include "osv_log.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_run_ctrl.h"
#include "osv_vi_node.h"
#include "osv_vlink_binding.h"
#include "osv_vo_node.h"
#include "osvideo_seam.h"

namespace {

constexpr const char *kModuleSource = "os_vid_startup";
constexpr unsigned kSnapshotRequestWords = 18u;
constexpr unsigned kSnapshotRecordWords = 14u;

// These two flags make the terminal type and the node table one-time steps across repeated
// start-ups; OsvStartupReset clears them.
std::atomic<bool> g_termTypeSet{false};
std::atomic<bool> g_nodeTableSet{false};
std::atomic<uint32_t> g_captureOk{0};
std::atomic<uint32_t> g_captureFail{0};
std::atomic<uint32_t> g_lastCaptureMs{0};

// The service's terminal types the layer knows, as its own.
bool TranslateTermType(unsigned termType, uint32_t *layerType)
{
    // Only the listed values are accepted: 11 gives 3 and 15 gives 7, while 14 falls to the
    // default and leaves *layerType untouched.
    switch (termType) {
    case 11:
        *layerType = 3u;
        return true;
    case 12:
        *layerType = 4u;
        return true;
    case 13:
        *layerType = 5u;
        return true;
    case 15:
        *layerType = 7u;
        return true;
    default:
        return false;
    }
}

// The first valid type wins; later calls are logged and ignored. An unknown type does not set the
// flag, so a later start-up can still supply a valid one. Nothing is returned, so neither case
// stops OS_InitVideoPort.
void VideoVlinkInitTermType(unsigned termType)
{
    uint32_t layerType = 0;
    if (g_termTypeSet.load()) {
        OSV_TRACE(OSV_TRACE_ERROR, "already init! g_termType[%d].", static_cast<int>(OsvGetTermType()));
        return;
    }
    if (!TranslateTermType(termType, &layerType)) {
        OSV_TRACE(OSV_TRACE_ERROR, "terminalType is invalid terminalType[%d].", static_cast<int>(termType));
        return;
    }
    g_termTypeSet.store(true);
    OsvSetTermType(layerType);
    (void)OsvVlink::VyraVideoInitTermType(layerType);
}

} // namespace

int OS_VideoInit(VideoOsInitInfo info)
{
    // A function set in the seam table replaces the whole start-up, including the storing of the
    // processor record.
    if (auto fn = VideoOsVideoSeamTable().videoInit; fn != nullptr) {
        return fn(info);
    }
    // The service's record lists the processors in another order: copied field by field.
    VyraVideoCpuInfo cpu{};
    cpu.ulTermType = info.termType;
    cpu.bIsMaster = info.isMaster;
    cpu.ulLocalCpuId = info.localCpuId;
    cpu.ulMasterCpuId = info.masterCpuId;
    cpu.ulSlaveCpuId = info.slaveCpuId;
    // Must precede OS_InitVideoPort, which reads the stored record back and refuses to start while
    // its bInit is zero.
    OsvStoreCpuInfo(cpu);
    OSV_InitialLogRecord();
    if (OS_InitVideoPort(1u, info.termType) != 0) {
        std::printf("OS_InitVideoPort failed\n");
        return 1;
    }
    return 0;
}

void VyraVideoVlinkSetCpuInfo(VyraVideoCpuInfo info)
{
    OsvStoreCpuInfo(info);
}

int VideoVlinkDlopenInit()
{
    return 0;
}

// Runs the start-up steps in order and stops at the first failing configuration step, returning
// that step's code. The trace callback is registered before VideoVlinkInit, so it is already in
// place when the library starts.
int OS_InitVideoPort(unsigned reallyInit, unsigned termType)
{
    VyraVideoCpuInfo cpu{};
    VyraVideoGetCpuInfo(&cpu);
    if (cpu.bInit == 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "is not init cpu func");
        return 1;
    }
    OSV_DLOG("OS InitVideoPort: reallyInit[%u].", reallyInit);
    OSV_MODULE_LOG(kModuleSource, 3, "OS InitVideoPort: reallyInit[%u].", reallyInit);
    if (reallyInit == 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "not really init!");
        return 1;
    }
    VideoVlinkInitTermType(termType);
    VlinkRegisterOSVLinkTraceCallBack();
    // Callbacks registered before start-up are not kept: the engine registers after it.
    OsvClearFrameCallbacks();
    int ret = OsvInitViblendCfg();
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "InitViblendCfg failed!");
        return ret;
    }
    ret = OSV_InitMouseCfg();
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_InitMouseCfg failed!");
        return ret;
    }
    // exchange returns the previous value, so only the first caller fills the table, even if two
    // arrive together. A repeated start-up keeps the existing entries.
    if (!g_nodeTableSet.exchange(true)) {
        OsvInitNodeTable();
    }
    ret = VideoVlinkInit();
    OSV_DLOG("OS VLink_Init return: ret[%d].", ret);
    OSV_MODULE_LOG(kModuleSource, 3, "OS VLink_Init return: ret[%d].", ret);
    // The library's start-up result is kept in the init status; ret is reused below for the
    // overlay registration.
    OsvSetInitStatus(ret == 0);
    if (ret == 0) {
        OSV_DLOG("OSV Init success.");
        OSV_MODULE_LOG(kModuleSource, 3, "OSV Init success.");
    } else {
        OSV_DLOG("OSV Init failed!");
        OSV_MODULE_LOG(kModuleSource, 1, "OSV Init failed!");
    }
    ret = OsvVlink::VyraVideoRegistVlinkOverlayCallBack(reinterpret_cast<void *>(&OsvSetOverlayConfig));
    OSV_DLOG("VyraVideoRegistVlinkOverlayCallBack ret = %d", ret);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OsVLinkInitOverlayConfig failed!");
        return ret;
    }
    return 0;
}

// Repacks the caller's 18-word request into the 14-word record of OSV_Snapshot, then updates the
// counters and the time of the last attempt. Rejected input returns before any of these change.
int OS_CaptureImage(unsigned viPort, const uint32_t *request, uint32_t reserved1, uint32_t reserved2,
                    uint32_t reserved3)
{
    (void)reserved1;
    (void)reserved2;
    (void)reserved3;
    // Port 16 is refused by number, in addition to the range check.
    if (viPort >= OS_VI_PORT_NUM || viPort == 16u || request == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "input error, enVideoPort=%d.", static_cast<int>(viPort));
        return 1;
    }
    static_assert(kSnapshotRequestWords == 18u && kSnapshotRecordWords == 14u, "request and record words");
    // Started before the lock is taken, so the traced duration includes the time spent waiting for
    // a running configuration pass.
    const uint64_t startUs = OsvGetTimestampUs();
    int ret;
    uint32_t nowMs;
    {
        // Held across the library call, so the configuration cannot be changed by other holders of
        // this lock while the snapshot is requested.
        std::lock_guard<OsvConfigMutex> guard(OsvGetConfigLock());
        nowMs = OsvGetTimestampMs();
        // Words 3 to 7 are not filled from the request and stay zero. The record is local, so
        // whatever OSV_Snapshot writes into it does not reach the caller.
        uint32_t record[kSnapshotRecordWords] = {};
        record[0] = 2u;
        record[1] = request[0];
        record[2] = request[1];
        record[8] = request[13];
        record[9] = request[14];
        record[10] = request[15];
        record[11] = request[16];
        // The order is not one to one: request words 13 to 16 go to record words 8 to 11, then
        // word 2 goes to 12 and word 17 to 13. Request word 10 is used only in the traces below.
        record[12] = request[2];
        record[13] = request[17];
        ret = OSV_Snapshot(viPort, record, 1u);
    }
    const unsigned diffUs = static_cast<unsigned>(OsvGetTimestampUs() - startUs);
    if (ret != 0) {
        // fetch_add returns the value before the addition, so 1 is added to show a count that
        // includes this attempt: with 4 earlier failures the trace says 5.
        const uint32_t failed = g_captureFail.fetch_add(1u) + 1u;
        OSV_TRACE(OSV_TRACE_ERROR, "capture img failed! viPort=%d, cpuId[%d], diff[%u]us. CapCnt[%u-%u].",
                  static_cast<int>(viPort), static_cast<int>(request[10]), diffUs, g_captureOk.load(), failed);
    } else {
        const uint32_t ok = g_captureOk.fetch_add(1u) + 1u;
        OSV_DLOG("capture img ok. viPort[%d], cpuId[%d], diff[%u]us. CapCnt[%u-%u].", static_cast<int>(viPort),
                 static_cast<int>(request[10]), diffUs, ok, g_captureFail.load());
    }
    // Stored for failed attempts as well. The value was read before the library call, so it marks
    // when the request was issued, not when it finished.
    g_lastCaptureMs.store(nowMs);
    return ret;
}

// Lets the next OS_InitVideoPort set the terminal type and fill the node table again. It clears
// only this layer's own state and does not shut the library down.
void OsvStartupReset()
{
    g_termTypeSet.store(false);
    g_nodeTableSet.store(false);
    g_captureOk.store(0u);
    g_captureFail.store(0u);
    g_lastCaptureMs.store(0u);
    OsvSetTermType(0u);
}

uint32_t OsvGetCaptureOkCount()
{
    return g_captureOk.load();
}

uint32_t OsvGetCaptureFailCount()
{
    return g_captureFail.load();
}

uint32_t OsvGetLastCaptureMs()
{
    return g_lastCaptureMs.load();
}

// Returns nothing, so a refusal by the library shows only in the trace.
void SetSrEnable(bool enable)
{
    if (OsvVlink::VyraVideoSetSrEnableInAdapt(enable) == 0) {
        OSV_TRACE(OSV_TRACE_INFO, "SetSrEnable succes");
    } else {
        OSV_TRACE(OSV_TRACE_ERROR, "SetSrEnable failed");
    }
}

// Only a null buffer is caught here; the length goes to OSV_DumpNode as given, so it must match
// the buffer. A failure code is passed back unchanged.
int VyraVideoDumpNode(unsigned videoPort, uint32_t nodeType, char *buffer, unsigned length)
{
    if (buffer == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "input null!");
        return 1;
    }
    int ret = OSV_DumpNode(videoPort, nodeType, buffer, length);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoDumpNode failed! node[%d].", static_cast<int>(videoPort));
    }
    return ret;
}

// This and the following forwarders add no checks or traces: arguments go on as given, and the
// result comes straight from the adapter.
int VyraVideoGetQueHandleDataAuxInNode(unsigned node, unsigned *queHandle)
{
    return VyraVideoGetQueHandleFromDataAuxInAdapt(node, queHandle);
}

// The strategies are handed on by reference, so changes the adapter makes to the vector are seen
// by the caller.
int VyraVideoViFreezeAppShareNode(unsigned node, bool freeze, std::vector<VyraVideoDefreezeStrategy> &strategies)
{
    return VyraVideoViFreezeAppShareNodeInAdapt(node, freeze, strategies);
}

// The count must match the number of entries behind windows, since nothing here compares them.
int OS_AddFilterWindow(unsigned imgNo, unsigned count, unsigned *windows)
{
    return VyraVideoViAddFilterWindowInAdapt(imgNo, count, windows);
}

int OS_DeleteFilterWindow(unsigned imgNo, unsigned count, unsigned *windows)
{
    return VyraVideoViDeleteFilterWindowInAdapt(imgNo, count, windows);
}

int OS_VoSetDefaultImage(unsigned videoPort, unsigned reserved, const char *imagePath)
{
    return VyraVideoVoSetDefaultImageInAdapt(videoPort, reserved, imagePath);
}

int VyraVideoSetAnnotationStatusAppShareNode(unsigned node, int status, bool enable)
{
    return VyraVideoSetAnnotationStatusAppShareNodeInAdapt(node, status, enable);
}

int VyraVideoReFreshAppShareNodeParam(unsigned node, tagVyraVideoAppPositionParam position)
{
    return VyraVideoReFreshAppShareNodeParamInAdapt(node, position);
}

// Creation takes both a node and a channel, while destroy, enable and update identify the overlay
// by channelId alone, so the caller has to keep that number.
int VyraVideoOverlayParamCreateNode(unsigned node, unsigned channelId, unsigned *queId, unsigned overlayType)
{
    return VyraVideoOverlayParamCreateInNode(node, channelId, queId, overlayType);
}

int VyraVideoOverlayParamDestroyNode(unsigned channelId)
{
    return VyraVideoOverlayParamDestroyInNode(channelId);
}

int VyraVideoOverlayParamEnableNode(unsigned channelId, bool enable)
{
    return VyraVideoOverlayParamEnableInNode(channelId, enable);
}

// header, length and data are passed on as they are; length has to describe the buffer behind
// data.
int VyraVideoOverlayParamUpdateNode(unsigned channelId, const VyraVideoOverlayHeader *header, unsigned length,
                                    unsigned char *data)
{
    return VyraVideoOverlayParamUpdateInNode(channelId, header, length, data);
}

// Lens correction and preset notices have no counterpart on this platform.
int VioSetVlinkCorrectionParam()
{
    // A fixed non-zero result, so callers see the request as failed rather than silently accepted.
    return 1;
}

int VlinkPresetNotify()
{
    return 1;
}

// Deliberately empty: calling it changes no state in this layer.
void SetSlaveRealTimeCalibrateState() {}

// Does no work and reports success, so a caller that checks the result carries on.
int OSV_DelOldVoChn()
{
    return 0;
}

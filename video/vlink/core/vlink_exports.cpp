// The library's interface: start-up, trace, node function tables, data containers, the encoder's
// frame return and the capture and output controls.
#include <cstdlib>
#include <map>
#include <string>

#include "background_virtuality_node.h"
#include "camera_capture_node.h"
#include "engine_link.h"
#include "jbxv_data_container.h"
#include "node_func_maps.h"
#include "screen_link.h"
#include "vid_params_provider.h"
#include "vyra_video_vlink_preview_node.h"
#include "virtual_camera_node.h"
#include "virtual_encoder_node.h"
#include "vlink_clock.h"
#include "vlink_exports_internal.h"
#include "vlink_log.h"
#include "vyra_user32.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink.h"

namespace {

constexpr uint32_t kSnapshotFormatArgb = 3;

// Hands out the address of the library's own table, not a copy, so the caller must not free it.
// Both out pointers are checked before either is written, so a refused call leaves them as they
// were.
template <typename T>
int GetMap(T *source, int sourceCount, T **table, int *count)
{
    if (table == nullptr || count == nullptr) {
        VLINK_ERR("table or count is nullptr");
        return 1;
    }
    *table = source;
    *count = sourceCount;
    return 0;
}

} // namespace

std::string VlinkContainerName(uint32_t nodeId)
{
    return "Node[" + std::to_string(nodeId) + "]PresentParam";
}

bool VlinkIsOdmBuild()
{
    // Asked for on each call through the clock seam, so a test that swaps the seam changes this
    // answer too.
    int os = VlinkSystemOs();
    return os == 8 || os == 9;
}

int VlinkGetImgNoFromNodeId(uint32_t nodeId, uint32_t &imgNo)
{
    std::string name = VlinkContainerName(nodeId);
    std::shared_ptr<DataContainer> container = DataContainer::GetInstance(name);
    // The engine speaks in its own node ids, while the node registry is searched by image number;
    // functions that get an engine id must translate it here before they look for a node.
    if (container->GetDataByString<uint32_t>("imgNo", imgNo) != 0) {
        VLINK_ERR("[%s]GetDataByString imgNo failed!", name.c_str());
        return 1;
    }
    return 0;
}

extern "C" {

int VyraVideoVlinkInit(unsigned reserved1, unsigned reserved2, std::function<void()> onBackgroundReady)
{
    (void)reserved1;
    (void)reserved2;
    // A non-zero preload result is what starts the default parameter set-up; on 0 it is skipped.
    // Neither outcome fails the start-up, which returns 0 either way.
    if (VlinkEnginePreloadHwEncRes() != 0) {
        g_paramsProviderFactory.AsyncInitDefaultParams();
    }
    BackgroundVirtualityNode::InitModeResource(onBackgroundReady);
    VLINK_INFO("VyraVideoVlinkInit OK");
    return 0;
}

int VyraVideoSetTraceLevel(unsigned char level)
{
    int ret = OS_VLink_Debug_SetTraceLevel(level);
    if (ret != 0) {
        VLINK_ERR("VLink_Debug_SetTraceLevel failed!");
    }
    return ret;
}

int VyraVideoRegisterTraceCallBack(TagVyraVideoLogType type, void *sink)
{
    // The sink arrives untyped and must really be a function taking (int level, const char *text).
    // A null sink, or a type of 3 or more, is refused with -1, and that value is passed on.
    int ret = OS_VLink_Debug_TraceRegister(type, reinterpret_cast<VlinkTraceSink>(sink));
    if (ret != 0) {
        VLINK_ERR("VLink_Debug_TraceRegister failed! type[%d].", static_cast<int>(type));
    }
    return ret;
}

// This getter and the six below differ only in the table they pick. Table and count must come from
// the same pair, because the caller has nothing but the count to know where the table ends.
int VyraVideoGetCreateNodeFuncMap(tagVyraVideoCreateNodeFun **table, int *count)
{
    return GetMap(VlinkGetFuncMaps().create, VlinkGetFuncMaps().createCount, table, count);
}

int VyraVideoGetBindNodeFuncMap(tagVyraVideoBindNodeFun **table, int *count)
{
    return GetMap(VlinkGetFuncMaps().bind, VlinkGetFuncMaps().bindCount, table, count);
}

int VyraVideoGetUnBindNodeFuncMap(tagVyraVideoUnBindNodeFun **table, int *count)
{
    return GetMap(VlinkGetFuncMaps().unbind, VlinkGetFuncMaps().unbindCount, table, count);
}

int VyraVideoGetDestroyNodeFuncMap(tagVyraVideoDestroyNodeFun **table, int *count)
{
    return GetMap(VlinkGetFuncMaps().destroy, VlinkGetFuncMaps().destroyCount, table, count);
}

int VyraVideoGetUpdateNodeFuncMap(tagVyraVideoUpdateNodeFun **table, int *count)
{
    return GetMap(VlinkGetFuncMaps().update, VlinkGetFuncMaps().updateCount, table, count);
}

int VyraVideoGetDumpNodeFuncMap(tagVyraVideoDumpNodeFun **table, int *count)
{
    return GetMap(VlinkGetFuncMaps().dump, VlinkGetFuncMaps().dumpCount, table, count);
}

int VyraVideoGetSnapshotFuncMap(tagVyraVideoSnapshotNodeFun **table, int *count)
{
    return GetMap(VlinkGetFuncMaps().snapshot, VlinkGetFuncMaps().snapshotCount, table, count);
}

uintptr_t VyraVideoGetDataContainer(const char *name)
{
    if (name == nullptr) {
        VLINK_ERR("nodeName is nullptr");
        return 0;
    }
    VLINK_TRACE(VLINK_TRACE_INF, "nodeName[%s]", name);
    // The shared_ptr from GetInstance ends with this statement, so the returned number keeps
    // nothing alive: it is valid only while another owner holds the container.
    return reinterpret_cast<uintptr_t>(DataContainer::GetInstance(name).get());
}

int VyraVideoReleaseDataContainer(const char *name)
{
    if (name == nullptr) {
        VLINK_ERR("nodeName is nullptr");
        return 1;
    }
    VLINK_TRACE(VLINK_TRACE_INF, "nodeName[%s]", name);
    if (DataContainer::ReleaseInstance(name) != 0) {
        VLINK_ERR("Cannot release dataContainer[%s]", name);
        return 1;
    }
    return 0;
}

// Takes back one frame record from the engine. Any non-null record is used up by the call, also
// when it returns 1, so the caller must not read it or hand it in again.
int VyraVideoReleaseVEncFrame(void *frame)
{
    if (frame == nullptr) {
        VLINK_ERR_TRACE("data is nullptr");
        return 1;
    }
    auto *record = static_cast<VlinkEncFrameInfo *>(frame);
    int ret = 0;
    std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(record->imgNo);
    if (node) {
        // The node takes the buffer back itself. The DecreaseRef in the other branch stands in for
        // this call, so just one of the two runs for a record.
        node->ReleaseBuffer(record->buffer);
    } else {
        // The frame's reference goes back even without its encoder node, or the producer's pool
        // buffer (and the producer with it) would never be freed.
        VLINK_ERR("VirtualEncoderNode is nullptr");
        if (record->buffer != nullptr) {
            record->buffer->DecreaseRef();
        }
        ret = 1;
    }
    // Released with free, so the record must come from malloc or its kin, not from new. Its buffer
    // field is read for the last time above.
    std::free(record);
    return ret;
}

int VyraVideoReportEncError(unsigned nodeId, int error)
{
    uint32_t imgNo = 0;
    if (VlinkGetImgNoFromNodeId(nodeId, imgNo) != 0) {
        return 1;
    }
    std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(imgNo);
    if (!node) {
        VLINK_ERR("not find encoder Node! encId %u", nodeId);
        return 1;
    }
    if (node->ReportEncError(error) != 0) {
        VLINK_ERR("Enc[%u] ReportEncError failed!", nodeId);
        return 1;
    }
    return 0;
}

int VyraVideoSetCapResolution(unsigned viPort, unsigned width, unsigned height)
{
    // Looked up as the base type first, so that a missing port (1, with a log line) can be told
    // from a port of another kind (0, nothing changed).
    std::shared_ptr<VideoVlinkNode> node = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(viPort);
    if (!node) {
        VLINK_ERR("node isn't exist! viPort[%u]", viPort);
        return 1;
    }
    if (node->GetNodeType() != MPP_DEV_CAMERA) {
        return 0;
    }
    std::shared_ptr<CameraCaptureNode> camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(viPort);
    if (!camera) {
        VLINK_ERR("CameraCaptureNode isn't exist! viPort[%u]", viPort);
        return 1;
    }
    tagCameraCaptureParams params{};
    // Read, change two fields, write back: SetParam is given the whole set, so settings such as
    // the frame rate have to be carried over from the current one or they would be reset to zero.
    camera->GetParam(params);
    params.uiWidth = width;
    params.uiHeight = height;
    VLINK_INFO("updataCapture resolution w:%u h:%u vi:%u", width, height, viPort);
    int ret = camera->SetParam(params);
    if (ret != 0) {
        VLINK_ERR("SetParam failed");
        return ret;
    }
    return 0;
}

int VyraVideoVlinkAddFilterWindow(unsigned imgNo, unsigned count, unsigned *windows)
{
    if (windows == nullptr) {
        VLINK_ERR("winHandle is nullptr, imgNo:%d", static_cast<int>(imgNo));
        return 1;
    }
    // A window with this affinity stays visible on the monitor but is left out of captures. A
    // count of 0 skips the loop, yet the screen call below is still made.
    for (unsigned i = 0; i < count; ++i) {
        SetWindowDisplayAffinity(windows[i], WDA_EXCLUDEFROMCAPTURE);
        VLINK_INFO("add winHandle[%d] = %p", static_cast<int>(i),
                   reinterpret_cast<void *>(static_cast<uintptr_t>(windows[i])));
    }
    // The last argument chooses between adding (true) and removing (false); the delete function
    // passes false with the same list.
    if (VlinkScreenFilterWindows(imgNo, count, windows, true) != 0) {
        VLINK_ERR("GetNodeByUnique fail, imgNo:%d", static_cast<int>(imgNo));
        return 1;
    }
    VLINK_TRACE(VLINK_TRACE_INF, "VyraVideoVlinkAddFilterWindow success, imgNo:%u", imgNo);
    return 0;
}

int VyraVideoVlinkDeleteFilterWindow(unsigned imgNo, unsigned count, unsigned *windows)
{
    if (windows == nullptr) {
        VLINK_ERR("winHandle is nullptr, imgNo:%d", static_cast<int>(imgNo));
        return 1;
    }
    // The windows' exclusion goes with them: nothing else in the process asked for it.
    for (unsigned i = 0; i < count; ++i) {
        SetWindowDisplayAffinity(windows[i], WDA_NONE);
    }
    if (VlinkScreenFilterWindows(imgNo, count, windows, false) != 0) {
        VLINK_ERR("GetNodeByUnique fail, imgNo:%d", static_cast<int>(imgNo));
        return 1;
    }
    VLINK_TRACE(VLINK_TRACE_INF, "VyraVideoVlinkDeleteFilterWindow success, imgNo:%u", imgNo);
    return 0;
}

int VyraVideoVlinkSnapShot(unsigned imgNo, TagVyraVideoSnapshotStorage &storage, unsigned number)
{
    (void)number;
    // Three image numbers are aliases and the others pass unchanged. The capture uses the mapped
    // number, while the final error line prints the one asked for: a failed 107 tries 98 but logs
    // 107.
    static const std::map<uint32_t, uint32_t> kAliases = {{106, 97}, {107, 98}, {108, 99}};
    uint32_t target = imgNo;
    auto alias = kAliases.find(imgNo);
    if (alias != kAliases.end()) {
        target = alias->second;
    }
    // Outside the ODM builds a single format is accepted. The check comes before the capture, so a
    // refused request leaves storage untouched.
    if (!VlinkIsOdmBuild() && storage.format != kSnapshotFormatArgb) {
        VLINK_ERR("snapshot: the format[%d] is unsupported", static_cast<int>(storage.format));
        return 1;
    }
    bool standAlone = false;
    if (VlinkScreenCapturePicture(target, storage, &standAlone) == 0) {
        VLINK_TRACE(VLINK_TRACE_INF, "snapshot: vi[%u] ok! queId[%u], width[%u], height[%u].", target, storage.queId,
                    storage.width, storage.height);
        return 0;
    }
    // Only 98 has a fallback, and only when the first try set standAlone; 97 is then tried once. A
    // caller who asked for 98 or 107 can thus get the picture of 97 with a return of 0, and the
    // trace line names 97.
    if (standAlone && target == 98) {
        VLINK_INFO("snapshot cast2 failed! change to snapshot cast1 !");
        if (VlinkScreenCapturePicture(97, storage, &standAlone) == 0) {
            VLINK_TRACE(VLINK_TRACE_INF, "snapshot: vi[%u] ok! queId[%u], width[%u], height[%u].", 97u, storage.queId,
                        storage.width, storage.height);
            return 0;
        }
    }
    VLINK_ERR("CapturePicture[%u] failed!", imgNo);
    return 1;
}

int VyraVideoSetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback)
{
    // Calling an empty std::function throws, so it is turned away here instead of failing at the
    // first report. It also means that a callback can be replaced through this function but not
    // cleared.
    if (!callback) {
        VLINK_ERR("winReportCb is nullptr");
        return 1;
    }
    return VideoPreviewNode::SetWinReportCb(callback);
}

int VyraVideoVlinkVoStopRender(unsigned nodeId, unsigned window)
{
    uint32_t imgNo = 0;
    if (VlinkGetImgNoFromNodeId(nodeId, imgNo) != 0) {
        return 1;
    }
    std::shared_ptr<VideoPreviewNode> node = VideoVlinkNode::GetNodeByUnique<VideoPreviewNode>(imgNo);
    if (!node) {
        VLINK_ERR("not find OutputNode!");
        return 1;
    }
    return node->RenderStop(window);
}

int VyraVideoVlinkVoSetDefaultImage(unsigned videoPort, unsigned reserved, const char *path)
{
    (void)reserved;
    std::shared_ptr<VideoVlinkNode> node = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(videoPort);
    if (!node) {
        VLINK_ERR("node isn't exist! videoPort[%u]", videoPort);
        return 1;
    }
    // A port that exists but is no virtual camera is not an error: 0 is returned and no picture is
    // sent.
    if (node->GetNodeType() != MPP_DEV_VIRTUAL_CAM) {
        return 0;
    }
    std::shared_ptr<VirtualCameraNode> virCam = VideoVlinkNode::GetNodeByUnique<VirtualCameraNode>(videoPort);
    if (!virCam) {
        VLINK_ERR("virCamNode isn't exist! videoPort[%u]", videoPort);
        return 1;
    }
    return virCam->SendTestFrame(path);
}

} // extern "C"

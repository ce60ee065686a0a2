// Registration of the video service with device management and inspection: the reaction to the
// device-management events, the camera version report, the platform version hand-over and the
// inspection items with their checks and result texts.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "video_service_internal.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_inspect_client.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kInspectTerminal = 201u;
constexpr uint32_t kPlatformVersionLen = 64u;
constexpr uint32_t kResultTextMax = 511u;
constexpr uint32_t kInnerCameraComId = 0u;
constexpr uint32_t kExternalCameraComId = 3u;
const char kInspectClientName[] = "videoinspect";
const char kCameraKitLabel[] = "Inspect Camera Control";

// The client keeps every callback it is given and calls each one per event: registered twice,
// the service would react twice to every event. It is registered once per process.
std::atomic<bool> g_devmCallbackSet{false};

void RegisterDevmCallback()
{
    if (!g_devmCallbackSet.exchange(true)) {
        VyraOmDevmNotifyCallback(VideoOmDevmEventCallback);
    }
}

#define VM_GENERAL_LOG(level, ...) VYRA_OM_LIB_LOG(VideoMasterLogTap(), 0u, (level), __VA_ARGS__)

bool InspectionTerminal(bool forStop)
{
    uint32_t os = VideoServiceVdmSystemOs();
    if (VideoServiceVdmTerminalType() != kInspectTerminal) {
        return false;
    }
    return os == 2u || os == 5u || (!forStop && (os == 6u || os == 7u));
}

bool SetStatus(InspectItemResult *result, const char *tag)
{
    int n = std::snprintf(result->result, sizeof result->result, "%s", INSPECT_RESULT_SUCCESS);
    if (n < 0 || static_cast<size_t>(n) >= sizeof result->result) {
        VM_LOG_ERR("[%s] strcpy result error!", tag);
        VM_TRACE_ERR("[%s] strcpy result error!", tag);
        return false;
    }
    return true;
}

void SetDetail(InspectItemResult *result, const char *text)
{
    (void)std::snprintf(result->detail, sizeof result->detail, "%s", text);
}

// The camera control item's line, to the general log and the video log.
void LogCameraKit(const char *text)
{
    VM_GENERAL_LOG(VYRA_OM_LOG_LEVEL_INFO, "%s, result = %s : %s.", kCameraKitLabel, INSPECT_RESULT_SUCCESS, text);
    VM_LOG_INFO("%s, result = %s : %s.", kCameraKitLabel, INSPECT_RESULT_SUCCESS, text);
}

// The value of "<key>.<main stream source port>" is 0: the four mode items.
void InspectModeItem(const char *label, const char *keyName, InspectItemResult *result)
{
    if (result == nullptr) {
        VM_LOG_ERR("[%s] input error", label);
        return;
    }
    if (!SetStatus(result, label)) {
        return;
    }
    bool normal = false;
    uint32_t port = VIDEO_CAM_PORT_NUM;
    if (VideoConfigGetMainSrcPort(&port) == 0 && port < VIDEO_CAM_PORT_NUM) {
        tagVyraOmConfigVal item;
        std::memset(&item, 0, sizeof item);
        char key[VYRA_OM_CONFIG_KEY_LEN];
        (void)std::snprintf(key, sizeof key, "%s.%u", keyName, port);
        uint32_t value = 1u;
        uint32_t ret = VyraOmConfigcopyStr2Key(&item, key) == 0 ? VyraOmConfigStringMget(&item, 1u) : 1u;
        if (ret != 0u) {
            VM_LOG_ERR("get om config failed, ret:%u", ret);
        } else if (VyraOmConfigstr2U32Value(&value, item.value) == 0) {
            normal = value == 0u;
        }
    }
    const char *word = normal ? "normal" : "abnormal";
    SetDetail(result, word);
    VM_LOG_INFO("%s, result = %s.", label, word);
}

}  // namespace

// ---- Device management -----------------------------------------------------------------------------

void VideoOmMaintanceInit(void)
{
    char name[DEVM_CLIENT_PROC_NAME_LEN] = {0};
    std::strncpy(name, "VIDEO", sizeof name - 1u);
    int ret = VyraOmDevmClientInit(name, 0u);
    if (ret != 0) {
        VM_LOG_ERR("VyraOmDevmClientInit fail, ret:[%u]", static_cast<unsigned>(ret));
        VM_TRACE_ERR("VyraOmDevmClientInit fail, ret:[%u]", static_cast<unsigned>(ret));
        return;
    }
    RegisterDevmCallback();
    VyraVideoInspectionInit();
}

void VideoRegisterOmDevm(void)
{
    VM_TRACE_WARN("recv omdevm restart");
    VM_LOG_WARN("recv omdevm restart");
    int ret = VyraOmDevmClientInit("VIDEO", 0u);
    if (ret != 0) {
        VM_LOG_ERR("VyraOmDevmClientInit fail, ret:[%u]", static_cast<unsigned>(ret));
        VM_TRACE_ERR("VyraOmDevmClientInit fail, ret:[%u]", static_cast<unsigned>(ret));
        return;
    }
    VM_TRACE_WARN("omdevm restart ret=%u", 0u);
    VM_LOG_WARN("omdevm restart ret=%u", 0u);
    RegisterDevmCallback();
}

void VideoUnregisterOmDevm(void)
{
    int ret = VyraOmDevmClientUnInit();
    VM_LOG_WARN("VyraOmDevmClientUnInit ret=%u", static_cast<unsigned>(ret));
}

void VideoOmDevmEventCallback(uint32_t event, uint32_t param1, uint32_t param2, void *data)
{
    (void)param1;
    (void)param2;
    (void)data;
    switch (event) {
        case VIDEO_DEVM_EVENT_PRIVACY_COVER_CLOSE: {
            TagJbxvSmsg req;
            std::memset(&req, 0, sizeof req);
            req.ulBuffType = JBXV_BUFFER_BUTT;
            req.usMsgID = OSV_E_MSG_CAMERA_PRIVACY_COVER_CLOSE;
            int ret = JBXV_SendMsg(VyraVideoGetCpuId(), TASKIDX_VCTL, VyraVideoGetSlaveCpuId(), TASKIDX_VLKSCFG, req);
            if (ret != 0) {
                VM_LOG_ERR("MSC msg failed! OSV_E_MSG_CAMERA_PRIVACY_COVER_CLOSE:ret[0x%x].", static_cast<unsigned>(ret));
            }
            break;
        }
        case VIDEO_DEVM_EVENT_CAM_SLEEP:
            VyraVideoSetCamSleepAwake(0u);
            VM_LOG_INFO("Sleep VideoVdmSetPower");
            break;
        case VIDEO_DEVM_EVENT_CAM_AWAKE:
            VyraVideoSetCamSleepAwake(1u);
            VM_LOG_INFO("Awake VideoVdmSetPower");
            break;
        case VIDEO_DEVM_EVENT_CAM_VERSION:
            VyraVideoQueryCamVersion();
            VM_LOG_INFO("VyraVideoQueryCamVersion");
            break;
        default:
            break;
    }
}

void VyraVideoQueryCamVersion(void)
{
    std::set<uint32_t> reported;
    for (uint32_t port = 0; port < VIDEO_CAM_PORT_NUM; ++port) {
        if (VideoInPortStatus(port) != 1u) {
            continue;
        }
        if ((VideoCamPortStateFlags(port) & 1u) == 0u) {
            VM_TRACE_DEBUG("VyraVideoQueryCamVersion fail not init viPort:[%u]!", port);
            continue;
        }
        VideoCamInfo cam;
        if (VideoConfigGetCamInfo(port, &cam) != 0) {
            VM_LOG_ERR("VyraVideoGetCamCfgInfo fail viPort:[%u]!", port);
            continue;
        }
        uint32_t com = cam.camCtrlId;
        if (com != 1u && com != 2u && com != 4u) {
            VM_LOG_WARN("COM has update viPort[%u] com[%d]", port, static_cast<int>(com));
            continue;
        }
        if (reported.count(com) != 0u) {
            continue;
        }
        std::string version;
        int ret = VideoGetCameraVersion(com, version);
        if (ret == 0 && !version.empty()) {
            VyraVideoUpdateOmCamVersion(&cam, version, 0u);
            reported.insert(com);
        } else {
            VM_LOG_ERR("GetCamVersion failed! viPort[%u] com[%d] ret[%d]", port, static_cast<int>(com), ret);
        }
    }
    for (uint32_t com : {1u, 2u, 4u}) {
        if (reported.count(com) == 0u) {
            VyraVideoRmCamVersion(com);
            VM_TRACE_INFO("VyraVideoRmCamVersion! com[%d]", static_cast<int>(com));
        }
    }
}

int VideoSetPlatformVersionToVP(void)
{
    char version[kPlatformVersionLen] = {0};
    if (VyraOmDevmGetPlatformVersion(version, sizeof version) != 0) {
        VM_LOG_ERR("VyraOmDevmGetPlatformVersion failed!");
        return 1;
    }
    version[sizeof version - 1u] = '\0';
    std::string out1;
    std::string out2;
    if (VyraVideoVdmGetExeCommand("setPlatformVersion", {std::string(version)}, out1, out2) != 0) {
        VM_LOG_ERR("set platform version failed!");
        return 1;
    }
    return 0;
}

// ---- Inspection ---------------------------------------------------------------------------------------

void VyraVideoInspectionInit(void)
{
    if (!InspectionTerminal(false)) {
        return;
    }
    int ret = VyraOmInspectClientInit(kInspectClientName, static_cast<uint32_t>(std::strlen(kInspectClientName)));
    if (ret != 0) {
        VM_LOG_ERR("[VideoRegInspect] InspectClientInit error, errorID = %d", ret);
        return;
    }
    InspectItemInfo items[1];
    std::memset(items, 0, sizeof items);
    std::strncpy(items[0].itemName, "video_inspect_camera_ctrl", sizeof items[0].itemName - 1u);
    items[0].handler = VideoInspectCameraKit;
    items[0].timeout = 100u;
    ret = VyraOmInspectRegHandler(items, 1u);
    if (ret != 0) {
        VM_LOG_ERR("[VideoRegInspect] InspectRegHandler error, errorID = %d", ret);
        return;
    }
    VM_TRACE_INFO("[VideoRegInspect] Reg Inspect success!");
    VM_LOG_INFO("[VideoRegInspect] Reg Inspect success!");
}

void VyraVideoInspectionUninit(void)
{
    if (!InspectionTerminal(true)) {
        return;
    }
    int ret = VyraOmInspectClientUnInit(kInspectClientName, static_cast<uint32_t>(std::strlen(kInspectClientName)));
    VM_LOG_WARN("VyraOmInspectClientUnInit ret=%u", static_cast<unsigned>(ret));
}

void VideoInspectCameraKit(const char *request, uint32_t requestLength, InspectItemResult *result)
{
    (void)request;
    (void)requestLength;
    if (result == nullptr) {
        VM_LOG_ERR("[InspectCameraCtrl] input error");
        return;
    }
    VM_LOG_INFO("[InspectCameraCtrl] Enter");
    if (!SetStatus(result, "InspectCameraCtrl")) {
        return;
    }
    // Each query answers its own text; the item's text is the inner camera's, then the external's.
    std::string inner;
    std::string external;
    if (VideoGetCameraVersion(kInnerCameraComId, inner) != 0) {
        VM_LOG_INFO("no inner camera");
        inner.clear();
    }
    if (VideoGetCameraVersion(kExternalCameraComId, external) != 0) {
        VM_LOG_INFO("no external camera");
        external.clear();
    }
    std::string text = inner + external;
    if (text.empty()) {
        result->detail[0] = '\0';
        LogCameraKit("device empty");
        return;
    }
    if (text.size() > kResultTextMax) {
        text.resize(kResultTextMax);
    }
    SetDetail(result, text.c_str());
    LogCameraKit(text.c_str());
}

void VideoInspectInnerCamera(const char *request, uint32_t requestLength, InspectItemResult *result)
{
    (void)request;
    (void)requestLength;
    const char *label = "Inspect Inner Camera";
    if (result == nullptr) {
        VM_LOG_ERR("[%s] input error", label);
        return;
    }
    if (!SetStatus(result, label)) {
        return;
    }
    int code = 8;
    const char *word = "Not involve";
    if (JBXV_GetViPortByType(0) < VIDEO_CAM_PORT_NUM) {
        std::string text;
        bool ok = VideoGetCameraVersion(kInnerCameraComId, text) == 0;
        code = ok ? 0 : 1;
        word = ok ? "Normal" : "Abnormal";
    }
    SetDetail(result, std::to_string(code).c_str());
    VM_LOG_INFO("%s, result = %d : %s.", label, code, word);
}

void VideoInspectExternalCamera(const char *request, uint32_t requestLength, InspectItemResult *result)
{
    (void)request;
    (void)requestLength;
    if (result == nullptr) {
        VM_LOG_ERR("[%s] input error", kCameraKitLabel);
        return;
    }
    if (!SetStatus(result, kCameraKitLabel)) {
        return;
    }
    for (uint32_t com = 1u; com <= 4u; ++com) {
        std::string text;
        if (VideoGetCameraVersion(com, text) == 0) {
            VM_LOG_INFO("[InspectCameraCtrl] succ [CONNECT] ID[%u]", com);
            SetDetail(result, "6");
            VM_LOG_INFO("%s, result = %s.", kCameraKitLabel, "Connected");
            return;
        }
    }
    SetDetail(result, "7");
    VM_LOG_INFO("%s, result = %s.", kCameraKitLabel, "Disconnected");
}

void VideoInspectCamAeMode(const char *request, uint32_t requestLength, InspectItemResult *result)
{
    (void)request;
    (void)requestLength;
    InspectModeItem("Inspect Camera AeMode", "VIDEO.AE_MODE", result);
}

void VideoInspectCamAwbMode(const char *request, uint32_t requestLength, InspectItemResult *result)
{
    (void)request;
    (void)requestLength;
    InspectModeItem("Inspect Camera AwbMode", "VIDEO.AWB_MODE", result);
}

void VideoInspectCamPicMode(const char *request, uint32_t requestLength, InspectItemResult *result)
{
    (void)request;
    (void)requestLength;
    InspectModeItem("Inspect Camera PicMode", "VIDEO.PICTURE_MODE", result);
}

void VideoInspectImageInversionMode(const char *request, uint32_t requestLength, InspectItemResult *result)
{
    (void)request;
    (void)requestLength;
    InspectModeItem("Inspect Camera ImageInversion Mode", "VIDEO.FLIP_MODE", result);
}

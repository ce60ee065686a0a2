// The 25 camera parameters of a port: their stored values (instance n of each key for vi port
// n), written and read in one request each, pushed to the camera, and the change path: a change
// of a parameter key posts one message per value to task VDM, which applies it to the camera and
// stores it once the camera accepted it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jbxv_cam_config.h"
#include "jbxv_cam_internal.h"
#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm.h"

namespace {

constexpr uint32_t kMirrorParam = 20u;
constexpr uint32_t kKeyMax = 127u;

// The parameter list, built when the library loads: position = parameter type = record index.
const std::vector<std::string> g_videoCamCfgItem = {
    "VIDEO.AF_MODE",        "VIDEO.AE_MODE",        "VIDEO.AE_SENSOR_GAIN", "VIDEO.AE_SHUTTER",
    "VIDEO.AE_IRIS",        "VIDEO.AE_EV",          "VIDEO.AWB_MODE",       "VIDEO.AWB_RED_GAIN",
    "VIDEO.AWB_BLUE_GAIN",  "VIDEO.PICTURE_MODE",   "VIDEO.SHARPNESS",      "VIDEO.BRIGHT",
    "VIDEO.CONTRAST",       "VIDEO.HUE",            "VIDEO.SATURATION",     "VIDEO.HDR_MODE",
    "VIDEO.NOISE_REDUCE",   "VIDEO.NOISE_REDUCE2D", "VIDEO.NOISE_REDUCE3D", "VIDEO.FLIP_MODE",
    "VIDEO.MIRROR_MODE",    "VIDEO.ANTI_FLICKER",   "VIDEO.POWER_FREQ",     "VIDEO.VIDEO_FORMAT",
    "VIDEO.AF_SENSITIVITY",
};

bool ListComplete()
{
    return g_videoCamCfgItem.size() == VIDEO_CAM_PARAM_NUM;
}

// The 25 items of a port, keys "KEY.<port>": false when a key does not fit.
bool BuildItems(uint32_t viPort, std::vector<tagVyraOmConfigVal> *items)
{
    items->assign(VIDEO_CAM_PARAM_NUM, tagVyraOmConfigVal{});
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        char key[VYRA_OM_CONFIG_KEY_LEN];
        int n = std::snprintf(key, sizeof key, "%s.%u", g_videoCamCfgItem[p].c_str(), viPort);
        if (n < 0 || static_cast<uint32_t>(n) > kKeyMax) {
            VM_TRACE_ERR("%s is %d.", "strLen", n);
            return false;
        }
        std::memset(&(*items)[p], 0, sizeof(*items)[p]);
        if (VyraOmConfigcopyStr2Key(&(*items)[p], key) != 0) {
            VM_TRACE_ERR("%s is %d.", "strLen", n);
            return false;
        }
    }
    return true;
}

int ReadAll(uint32_t viPort, int32_t *params, const char *failText, bool trace)
{
    if (params == nullptr || !ListComplete()) {
        return -1;
    }
    std::vector<tagVyraOmConfigVal> items;
    if (!BuildItems(viPort, &items)) {
        return -1;
    }
    uint32_t ret = VyraOmConfigStringMget(items.data(), VIDEO_CAM_PARAM_NUM);
    if (ret != 0u) {
        CAM_ERR("%s", failText);
        return static_cast<int>(ret);
    }
    int rc = 0;
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        items[p].value.data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
        rc |= VyraOmConfigstr2I32Value(&params[p], items[p].value);
        if (trace) {
            VM_TRACE_INFO("viPort[%u] cfgName[%s] val[%d]", viPort, g_videoCamCfgItem[p].c_str(), params[p]);
        }
    }
    return rc;
}

bool GroupSwitchedOn(uint32_t type, int32_t value)
{
    return (type == 1u && value != 0) || (type == 6u && value == 2) || (type == 9u && value == 4) ||
           (type == 16u && value == 4);
}

}  // namespace

const char *VideoCamParamKey(uint32_t position)
{
    return position < g_videoCamCfgItem.size() ? g_videoCamCfgItem[position].c_str() : nullptr;
}

int VideoConfigGetCamParam(uint32_t viPort, int32_t *params)
{
    return ReadAll(viPort, params, "VideoConfigGetCamParam failed", true);
}

int VyraVideoConfigGetCamCfgOm(uint32_t viPort, int32_t *params)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    return ReadAll(viPort, params, "VyraVideoConfigGetCamCfgOm failed", false);
}

int VyraVideoConfigSetCamCfgOm(uint32_t viPort, const int32_t *params)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (params == nullptr || !ListComplete()) {
        return -1;
    }
    std::vector<tagVyraOmConfigVal> items;
    if (!BuildItems(viPort, &items)) {
        return -1;
    }
    // Signed: a negative value must read back as itself.
    uint32_t set = 0u;
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        set |= static_cast<uint32_t>(VyraOmConfigsetIntValue(&items[p].value, params[p]));
    }
    if (set != 0u) {
        CAM_ERR("VyraOmConfigSetVideoViPort, ret: %u", set);
        return -1;
    }
    uint32_t ret = VyraOmConfigStringMset(items.data(), VIDEO_CAM_PARAM_NUM);
    if (ret != 0u) {
        CAM_ERR("VyraOmConfigStringMset, ret: %u", ret);
        return -1;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    std::snprintf(key, sizeof key, "%s%u.%s", "Mediactrl.Vi.viport", viPort, "isMirror");
    return VyraVideoConfigStringSet(key, params[kMirrorParam]) == 0 ? 0 : -1;
}

int VideoConfigSetCamParamAll(uint32_t viPort, const int32_t *params)
{
    if (params == nullptr) {
        CAM_ERR("%s is NULL!", "camCfg");
        return -1;
    }
    int32_t copy[VIDEO_CAM_PARAM_NUM];
    std::memcpy(copy, params, sizeof copy);
    return VyraVideoConfigSetCamCfgOm(viPort, copy);
}

int VideoConfigSetCamParam(uint32_t viPort, uint32_t type, int32_t value)
{
    if (type >= VIDEO_CAM_PARAM_NUM || !ListComplete()) {
        CAM_ERR("VideoConfigSetCamParam input err parmType:[%u]", type);
        return 1;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    int n = std::snprintf(key, sizeof key, "%s.%u", g_videoCamCfgItem[type].c_str(), viPort);
    if (n < 0 || static_cast<size_t>(n) >= sizeof key) {
        CAM_ERR("sprintf_s check failed res:[%d]", n);
        return 1;
    }
    int ret = VideoConfigSetInt32(key, value);
    if (ret != 0) {
        CAM_ERR("VideoConfigSetCamParam fail, viPort:[%u], index[%d], val;[%d], ret:[%d]", viPort,
                static_cast<int>(type), value, ret);
        return 1;
    }
    VM_LOG_INFO("VideoConfigSetCamParam succ, viPort:[%u], index[%d], val;[%d]", viPort, static_cast<int>(type), value);
    return 0;
}

int VyraVideoSetCamParam(const VideoCamInfo *info)
{
    if (!CamPortAndCameraUsable(info, "SetCamParam ")) {
        return 1;
    }
    VideoVdmCamParam rec;
    if (VideoConfigGetCamParam(info->viPort, rec.value) != 0) {
        CAM_ERR("VideoConfigGetCamParam fail viPort:[%u]!", info->viPort);
        return 1;
    }
    int ret = VyraVideoVdmSetCamParam(info->viPort, static_cast<int32_t>(info->camCtrlId), &rec);
    VM_LOG_INFO("SetCamParam viPort[%u] camCtrlId[%d] ret[%d]", info->viPort, static_cast<int>(info->camCtrlId), ret);
    if (ret != 0) {
        CAM_ERR("SetCamParam, viPort[%u] camCtrlId[%d] ret[%d]", info->viPort, static_cast<int>(info->camCtrlId), ret);
        return 1;
    }
    return 0;
}

int VyraVideoQuerySetCamCfg(uint32_t viPort)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    VideoVdmCamParam rec;
    if (VyraVideoConfigGetCamCfgOm(viPort, rec.value) != 0) {
        CAM_ERR("OmConfigGetCamCfg fail viPort:[%u]!", viPort);
        return 1;
    }
    VideoCamInfo info;
    if (VideoConfigGetCamInfo(viPort, &info) != 0) {
        CAM_ERR("VideoConfigGetCamInfo faild!");
        return 1;
    }
    for (uint32_t p : {0u, 5u, 15u, 23u}) {
        rec.value[p] = 0;
    }
    int ret = VyraVideoVdmSetCamParam(viPort, static_cast<int32_t>(info.camCtrlId), &rec);
    if (ret != 0) {
        CAM_ERR("VyraVideoVdmSetCamParam, ret[%d]", ret);
        return 1;
    }
    return 0;
}

int VyraVideoSetMultiCamParam(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    if (collection == nullptr || collection->vals == nullptr) {
        CAM_ERR("%s is NULL!", "collection.vals");
        return 1;
    }
    for (uint32_t i = 0; i < collection->valueCount; ++i) {
        const VyraOmConfigCollectionVal &v = collection->vals[i];
        const uint32_t port = VideoCfgValueIndex(v);
        char text[sizeof v.data];
        std::memcpy(text, v.data, sizeof text);
        text[sizeof text - 1u] = '\0';
        uint32_t value = 0u;
        if (!VideoCfgParseNumber(text, &value) || value == VIDEO_CFG_INVALID_NUMBER) {
            CAM_ERR("i[%u] viPort[%u] paramType[%d] value[%u] is invalid", i, port, static_cast<int>(cfgId), value);
            return -1;
        }
        VM_TRACE_INFO("viPort[%u] paramType[%d] value[%u]", port, static_cast<int>(cfgId), value);
        (void)VideoNotifyVdmSetCamParam(port, static_cast<int32_t>(value), static_cast<int32_t>(cfgId));
    }
    return 0;
}

void VyraVideoDealCamParamMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "msg");
        return;
    }
    CamTraceMsg("VIDEO_CAMCTRL_CAM_SET_PARAM", msg);
    const uint32_t port = msg->usSubMsgID;
    const uint32_t type = static_cast<uint32_t>(msg->ulParam1);
    const int32_t value = static_cast<int32_t>(msg->ulParam2);
    VideoCamInfo info;
    if (VideoConfigGetCamInfo(port, &info) != 0) {
        CAM_ERR("VideoConfigGetCamInfo faild!");
        return;
    }
    int ret = 0;
    if (GroupSwitchedOn(type, value)) {
        if (JBXV_GetViPortType(port) == 0u && info.camCtrlId == 0u) {
            ret = VyraVideoSetCamParam(&info);
        } else {
            ret = VideoConfigSetCamParamGroup(&info, type, value);
        }
    } else {
        ret = VyraVideoVdmSetCamParamOne(port, info.camCtrlId, type, value);
    }
    if (ret != 0) {
        VM_TRACE_ERR("VyraVideoSetCamParam failed, ret[%d]", ret);
        return;
    }
    ret = VideoConfigSetCamParam(port, type, value);
    if (ret != 0) {
        VM_TRACE_ERR("VideoConfigSetCamParam failed, ret[%d]", ret);
    }
}

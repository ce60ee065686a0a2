// Camera presets and PTZF control: presets stored as 41-instance items in the configuration
// service, saved from and recalled to a camera in task VDM under the camera's port lock, the
// camera movement commands and the move to the start position when a camera starts; the request
// keys and the preset items' change handlers post the work to task VDM.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "jbxv_cam_config.h"
#include "jbxv_cam_internal.h"
#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_os_mem.h"
#include "vyra_video_buffer.h"
#include "vyra_video_cam_state.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm.h"

namespace {

constexpr uint32_t kPresetValues = VIDEO_PRESET_VALUE_NUM;  // 41 instances
constexpr uint32_t kFirstWritten = 6u;
constexpr uint32_t kValidInstance = 6u;
constexpr uint32_t kPortInstance = 1u;
constexpr uint32_t kNameInstance = 3u;
constexpr uint32_t kCamIdInstance = 7u;
constexpr uint32_t kPtzfInstance = 29u;
constexpr uint32_t kCropInstance = 37u;
constexpr uint32_t kExtendedFirst = 33u;
constexpr uint32_t kNoRequest = 255u;
constexpr uint32_t kPresetCount = 32u;
constexpr uint32_t kAfMode = 0u;
constexpr uint32_t kFlipMode = 19u;
constexpr uint32_t kMirrorMode = 20u;
constexpr uint32_t kVideoFormat = 23u;
constexpr uint32_t kAfSensitivity = 24u;
constexpr uint32_t kRequestLen = sizeof(VideoCamCtrlParam);

// The stored instance of each of the 25 parameters.
constexpr uint32_t kInstanceOfParam[VIDEO_CAM_PARAM_NUM] = {8u,  9u,  10u, 11u, 12u, 33u, 13u, 14u, 15u,
                                                            16u, 17u, 18u, 19u, 20u, 21u, 34u, 22u, 23u,
                                                            24u, 25u, 26u, 27u, 28u, 35u, 36u};

// Built on first use under a once-only guard.
std::once_flag g_tablesOnce;
std::map<uint32_t, uint32_t> g_moveTypeMap;
std::map<uint32_t, std::string> g_extendedMap;

void BuildTables()
{
    std::call_once(g_tablesOnce, [] {
        const uint32_t pairs[][2] = {{0u, 0u},  {2u, 1u},  {3u, 2u},   {4u, 3u},   {5u, 4u},
                                     {6u, 5u},  {7u, 6u},  {8u, 7u},   {11u, 8u},  {13u, 9u},
                                     {12u, 10u}, {20u, 11u}, {21u, 12u}, {22u, 13u}, {23u, 14u}};
        for (const auto &p : pairs) {
            g_moveTypeMap.emplace(p[0], p[1]);
        }
        g_extendedMap = {{33u, "VIDEO.AE_EV"}, {34u, "VIDEO.HDR_MODE"}, {35u, "VIDEO.VIDEO_FORMAT"}};
    });
}

const char *KindWord(uint32_t kind)
{
    return kind == VIDEO_PRESET_LOCAL ? "Local" : "Remote";
}

bool PresetKey(char (&key)[VYRA_OM_CONFIG_KEY_LEN], uint32_t kind, uint32_t n)
{
    int len = std::snprintf(key, sizeof key, "%s.%s.%s%u", "Video.Camera", KindWord(kind), "Prepos", n);
    if (len < 0 || static_cast<size_t>(len) >= sizeof key) {
        VM_TRACE_ERR("%s is %d.", "sprintfRet", len);
        return false;
    }
    return true;
}

bool InstanceKey(char (&key)[VYRA_OM_CONFIG_KEY_LEN], uint32_t kind, uint32_t n, uint32_t instance)
{
    char base[VYRA_OM_CONFIG_KEY_LEN];
    if (!PresetKey(base, kind, n)) {
        return false;
    }
    int len = std::snprintf(key, sizeof key, "%s.%u", base, instance);
    if (len < 0 || static_cast<size_t>(len) >= sizeof key) {
        VM_TRACE_ERR("%s is %d.", "sprintfRet", len);
        return false;
    }
    return true;
}

// The control link of a camera that is neither the port-0 camera nor a USB camera is connected.
bool LinkConnected(const VideoCamInfo &info)
{
    if (info.viPort == 0u || IsUSBCamera(info.viPort)) {
        return true;
    }
    uint32_t status = 0u;
    int ret = VideoGetCameraCOMConnectStatus(info.camCtrlId, &status);
    if (ret != 0 || status == 0u) {
        CAM_ERR("GetComConnectStatus failed! viPort[%u] com[%u] ret[%d] connect status[%d]", info.viPort,
                info.camCtrlId, ret, static_cast<int>(status));
        return false;
    }
    return true;
}

// The camera of a preset's port, usable and linked: 0; -1 information or link missing; 1 not a
// camera to control.
int PresetCamera(uint32_t port, VideoCamInfo *info, const char *infoFailText)
{
    if (VideoConfigGetCamInfo(port, info) != 0) {
        CAM_ERR(infoFailText, port);
        return -1;
    }
    if (!CamUsable(*info)) {
        return 1;
    }
    return LinkConnected(*info) ? 0 : -1;
}

bool WholeNumber(const char *text, uint32_t *out)
{
    return VideoCfgParseNumber(text, out) && *out != VIDEO_CFG_INVALID_NUMBER;
}

int PostPreset(uint16_t id, uint32_t kind, uint32_t n)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = id;
    req.ulParam1 = n;
    req.ulParam2 = kind;
    return CamPostToVdm(req);
}

}  // namespace

// ---- Stored presets -----------------------------------------------------------------------------------

uint32_t VyraVideoConfigGetPresetCount()
{
    return IsMasterCpu() ? kPresetCount : 0u;
}

int VideoConfigPreposIsValid(uint32_t kind, uint32_t presetId, bool *inUse)
{
    if (inUse == nullptr) {
        VM_TRACE_ERR("isValid is null");
        return -1;
    }
    if (!IsMasterCpu()) {
        return 0;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    uint32_t v = 0u;
    if (!InstanceKey(key, kind, presetId, kValidInstance) || VyraVideoStringGet(key, &v, 1u) != 0) {
        CAM_ERR("PresetIsValid err,preposType[%u],id[%u]", kind, presetId);
        return -1;
    }
    *inUse = v == 1u;
    return 0;
}

int VideoConfigPreposSetValid(uint32_t kind, uint32_t presetId, uint8_t value)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    if (!InstanceKey(key, kind, presetId, kValidInstance)) {
        return -1;
    }
    return VyraVideoConfigStringSet(key, value);
}

int ResetPreposVaild(uint32_t kind, uint32_t presetId, uint32_t value)
{
    return VideoConfigPreposSetValid(kind, presetId, value == 1u ? 0u : 1u);
}

int VideoConfigGetPreposPort(uint32_t *viPort, uint32_t presetId, uint32_t kind)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (viPort == nullptr || presetId > VIDEO_PRESET_STORE_MAX) {
        CAM_ERR("GetPrePos input err viPort:[%u],id:[%u]!", viPort != nullptr ? *viPort : 0u, presetId);
        return 1;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    if (!InstanceKey(key, kind, presetId, kPortInstance) || VyraVideoStringGet(key, viPort, 1u) != 0) {
        CAM_ERR("GetPrePos Port fail,id:[%u],Len:[%u]!", presetId, 1u);
        return -1;
    }
    return 0;
}

int VyraVideoConfigGetPrepos(const char *key, uint32_t *values, uint32_t count, uint32_t first, std::string *name)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof item);
    if (key == nullptr || values == nullptr || name == nullptr || count != kPresetValues ||
        VyraOmConfigcopyStr2Key(&item, key) != 0) {
        return -1;
    }
    ConfigValueRecord *got = nullptr;
    uint32_t m = 0u;
    uint32_t ret = VyraOmConfigStringInstGet(item.keyRec, &got, &m);
    int rc = 0;
    if (ret != 0u || got == nullptr) {
        VM_TRACE_ERR("%s get fail", key);
        rc = -1;
    } else if (m < count) {
        CAM_ERR("%s get fail", key);
        rc = -1;
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            got[i].data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
        }
        *name = got[kNameInstance].data;
        for (uint32_t i = first; i < count && rc == 0; ++i) {
            if (!WholeNumber(got[i].data, &values[i])) {
                values[i] = VIDEO_CFG_INVALID_NUMBER;
                CAM_ERR("get param fail! invalid uint number!");
                rc = -1;
            }
        }
        if (!WholeNumber(got[kPortInstance].data, &values[kPortInstance])) {
            values[kPortInstance] = VIDEO_CFG_INVALID_NUMBER;
        }
    }
    if (got != nullptr) {
        (void)OSMemTypeFreeMon(got, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
    }
    return rc;
}

int VideoConfigGetPrepos(uint32_t kind, uint32_t presetId, CamPreposParam *rec, std::string *name)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (rec == nullptr || name == nullptr || presetId > VIDEO_PRESET_STORE_MAX) {
        CAM_ERR("GetPrePos input err type:[%u],id:[%u]!", kind, presetId);
        return 1;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    uint32_t v[kPresetValues] = {0u};
    if (!PresetKey(key, kind, presetId) || VyraVideoConfigGetPrepos(key, v, kPresetValues, kFirstWritten, name) != 0) {
        CAM_ERR("GetPrePos type:[%d],id:[%u],Len:[%u] failed!", static_cast<int>(kind), presetId, kPresetValues);
        return -1;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->camId = static_cast<int32_t>(v[kCamIdInstance]);
    rec->valid = static_cast<int32_t>(v[kValidInstance]);
    rec->viPort = static_cast<int32_t>(v[kPortInstance]);
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        rec->param[p] = static_cast<int32_t>(v[kInstanceOfParam[p]]);
    }
    for (uint32_t i = 0; i < 4u; ++i) {
        rec->ptzf[i] = static_cast<int32_t>(v[kPtzfInstance + i]);
        rec->crop[i] = static_cast<int32_t>(v[kCropInstance + i]);
    }
    const uint32_t port = static_cast<uint32_t>(rec->viPort);
    if (VideoConfigInstGetInt32("VIDEO.AF_SENSITIVITY", port, &rec->param[kAfSensitivity]) != 0) {
        CAM_ERR("GetAfSensitivity failed vi:[%u]", port);
        return -1;
    }
    return 0;
}

int VideoConfigPreposExtended(uint32_t viPort, uint32_t presetId, int32_t *values, uint32_t count)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (values == nullptr || count != kPresetValues || values[0] <= 0) {
        return 1;
    }
    BuildTables();
    const int32_t filled = values[0];
    for (int32_t index = 35; index >= filled; --index) {
        auto it = g_extendedMap.find(static_cast<uint32_t>(index));
        if (it == g_extendedMap.end()) {
            CAM_ERR("PreposExtend FAIL, extrendedMap null index [%d] in total [%d]", index, static_cast<int>(count));
            return 1;
        }
        char key[VYRA_OM_CONFIG_KEY_LEN];
        std::snprintf(key, sizeof key, "%s.%u", it->second.c_str(), viPort);
        int32_t v = 0;
        if (VideoConfigGetInt32(key, &v, true) != 0) {
            VM_TRACE_INFO("PreposExtend FAIL, vi[%u],Id[%u],index[%d]", viPort, presetId, index);
            return 1;
        }
        values[index] = v;
        VM_LOG_INFO("PreposExtended, vi[%u],Id[%u],index[%d],val[%u]", viPort, presetId, index,
                    static_cast<uint32_t>(v));
    }
    values[0] = static_cast<int32_t>(kPresetValues);
    return 0;
}

int VyraVideoConfigSavePrepos(const char *key, const int32_t *values, uint32_t count, uint32_t first)
{
    if (key == nullptr || values == nullptr || count < 2u) {
        return -1;
    }
    std::vector<tagVyraOmConfigVal> items;
    for (uint32_t i = first; i < count; ++i) {
        tagVyraOmConfigVal item;
        std::memset(&item, 0, sizeof item);
        char k[VYRA_OM_CONFIG_KEY_LEN];
        int n = std::snprintf(k, sizeof k, "%s.%u", key, i);
        if (n < 0 || static_cast<size_t>(n) >= sizeof k || VyraOmConfigcopyStr2Key(&item, k) != 0) {
            VM_TRACE_ERR("%s is %d.", "sprintfRet", n);
            return -1;
        }
        n = std::snprintf(item.value.data, sizeof item.value.data, "%d", values[i]);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof item.value.data) {
            VM_TRACE_ERR("sprintf_s failed !");
            return 1;
        }
        item.value.len = static_cast<uint32_t>(n);
        items.push_back(item);
    }
    uint32_t ret = VyraOmConfigStringMset(items.data(), static_cast<uint32_t>(items.size()));
    if (ret != 0u) {
        CAM_ERR("VyraOmConfigStringMset, ret: %u", ret);
        return -1;
    }
    return 0;
}

int VideoConfigSavePrePos(uint32_t presetId, const int32_t *values, uint32_t kind)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    if (!PresetKey(key, kind, presetId)) {
        return -1;
    }
    return VyraVideoConfigSavePrepos(key, values, kPresetValues, kFirstWritten);
}

int VideoConfigSetPrepos(uint32_t viPort, uint32_t presetId, const CamPreposParam *rec, uint32_t kind)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (rec == nullptr || presetId > VIDEO_PRESET_STORE_MAX) {
        CAM_ERR("SavePrePos input err vi[%u],id[%u]!", viPort, presetId);
        return 1;
    }
    int32_t v[kPresetValues] = {0};
    v[0] = static_cast<int32_t>(kPresetValues);
    v[kPortInstance] = rec->viPort;
    v[kValidInstance] = rec->valid;
    v[kCamIdInstance] = rec->camId;
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        v[kInstanceOfParam[p]] = rec->param[p];
    }
    for (uint32_t i = 0; i < 4u; ++i) {
        v[kPtzfInstance + i] = rec->ptzf[i];
        v[kCropInstance + i] = rec->crop[i];
    }
    if (viPort == 0u) {
        v[0] = static_cast<int32_t>(kExtendedFirst);
        if (VideoConfigPreposExtended(viPort, presetId, v, kPresetValues) != 0) {
            CAM_ERR("VideoConfigPreposExtended err!");
            return 1;
        }
    }
    int ret = VideoConfigSavePrePos(presetId, v, kind);
    VM_LOG_INFO("SavePrePos vi:[%u],id:[%u],Len:[%u] ret:[%d]!", viPort, presetId, kPresetValues, ret);
    return ret;
}

// ---- Positions -------------------------------------------------------------------------------------

int VideoGetPreposParam(CamPreposParam *rec, const VideoCamInfo *info)
{
    if (rec == nullptr || info == nullptr) {
        return 1;
    }
    const bool eptz = IsEptzInnerCamera(info->viPort);
    if (!eptz) {
        VdmPtzfCtrlParam pos;
        std::memset(&pos, 0, sizeof pos);
        if (VdmGetPtzfCtrlParam(info->camCtrlId, &pos) != 0) {
            CAM_ERR("VdmGetPtzfCtrlParam fail viPort[%u] camCtrlId[%d]! camType[%s]", info->viPort,
                    static_cast<int>(info->camCtrlId), info->camType);
            return 1;
        }
        rec->ptzf[0] = pos.pan;
        rec->ptzf[1] = pos.tilt;
        rec->ptzf[2] = pos.zoom;
        rec->ptzf[3] = pos.focus;
        rec->camId = pos.camId;
        VM_TRACE_INFO("GetPtzf: viPort[%u] camId[%u] ptzf [%d] [%d] [%d] [%d]", info->viPort,
                      static_cast<uint32_t>(pos.camId), pos.pan, pos.tilt, pos.zoom, pos.focus);
    }
    if (IsExternalCamera(info->viPort) || JBXV_GetViPortType(info->viPort) != 0u) {
        return eptz ? 1 : 0;
    }
    VdmCropCtrlParam crop;
    std::memset(&crop, 0, sizeof crop);
    if (VdmGetCropCtrlParam(info->camCtrlId, &crop) != 0) {
        CAM_ERR("VdmGetCropCtrlParam fail viPort[%u] camCtrlId[%d]! camType[%s]", info->viPort,
                static_cast<int>(info->camCtrlId), info->camType);
        return 1;
    }
    std::memcpy(rec->crop, crop.crop, sizeof rec->crop);
    rec->camId = crop.camId;
    VM_TRACE_INFO("GetCrop: viPort[%u] camId[%d] Crop [%d] [%d] [%d] [%d]", info->viPort, crop.camId, crop.crop[0],
                  crop.crop[1], crop.crop[2], crop.crop[3]);
    return 0;
}

int VyraVideoCamCtrlChangePosPreset(const VideoCamInfo *info, const CamPreposParam *rec)
{
    if (info == nullptr || rec == nullptr) {
        return 1;
    }
    int ret = 0;
    if (!IsEptzInnerCamera(info->viPort)) {
        const VdmPtzfCtrlParam pos{rec->ptzf[0], rec->ptzf[1], rec->ptzf[2], rec->ptzf[3], 0, rec->camId, 0};
        ret = VdmSetPtzfCtrlParam(info->camCtrlId, &pos);
        VM_LOG_INFO("SetPtzfStateParam: ret [%d], viPort[%u] ptzf [%d] [%d] [%d] [%d]", ret, info->viPort, pos.pan,
                    pos.tilt, pos.zoom, pos.focus);
        VM_TRACE_INFO("SetPtzfStateParam: ret [%d], viPort[%u] ptzf [%d] [%d] [%d] [%d]", ret, info->viPort, pos.pan,
                      pos.tilt, pos.zoom, pos.focus);
    }
    if (IsExternalCamera(info->viPort) || JBXV_GetViPortType(info->viPort) != 0u) {
        return ret;
    }
    VdmCropCtrlParam crop;
    std::memcpy(crop.crop, rec->crop, sizeof crop.crop);
    crop.camId = rec->camId;
    ret = VdmSetCropCtrlParam(info->camCtrlId, &crop);
    VM_LOG_INFO("SetCropStateParam: ret [%d], viPort[%u] Crop [%d] [%d] [%d] [%d]", ret, info->viPort, crop.crop[0],
                crop.crop[1], crop.crop[2], crop.crop[3]);
    VM_TRACE_INFO("SetCropStateParam: ret [%d], viPort[%u] Crop [%d] [%d] [%d] [%d]", ret, info->viPort,
                  crop.crop[0], crop.crop[1], crop.crop[2], crop.crop[3]);
    return ret;
}

// ---- Recall and save ---------------------------------------------------------------------------------

int VyraVideoCamCtrlChangePreset(uint32_t kind, uint32_t presetId)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    VM_LOG_INFO("VyraVideoCamCtrlChangePreset Change Id [%d]", static_cast<int>(presetId));
    CamPreposParam rec;
    std::string name;
    if (VideoConfigGetPrepos(kind, presetId, &rec, &name) != 0) {
        CAM_ERR("VideoConfigGetPreset type[%u] preposId[%d]!", kind, static_cast<int>(presetId));
        return 1;
    }
    const uint32_t port = static_cast<uint32_t>(rec.viPort);
    VideoCamInfo info;
    int usable = PresetCamera(port, &info, "VideoConfigGetCamInfo fail viPort:[%u]!");
    if (usable != 0) {
        return usable;
    }
    CamPortGuard g(port);
    if (rec.param[kAfMode] == 1 && IsPtzfInnerCamera(port) &&
        VyraVideoVdmSetCamParamOne(port, info.camCtrlId, kAfMode, 1) != 0) {
        CAM_ERR("VyraVideoVdmSetCamParamOne set error");
    }
    const std::string current = VideoGetPortName(port);
    VM_LOG_INFO("VyraVideoCamCtrlChangePreset get preset name %s, current name %s", name.c_str(), current.c_str());
    if (IsUSBCamera(port) && kind == VIDEO_PRESET_LOCAL && name != current) {
        CAM_ERR("VyraVideoCamCtrlChangePreset get preset name %s, current name %s", name.c_str(), current.c_str());
        return 1;
    }
    int ret = VyraVideoCamCtrlChangePosPreset(&info, &rec);
    if (ret != 0) {
        CAM_ERR("VyraVideoCamCtrlChangePosPreset viPort[%u] camCtrlId[%d] preposId[%d] camType[%s] ret[%d]", port,
                static_cast<int>(info.camCtrlId), static_cast<int>(presetId), info.camType, ret);
        return 1;
    }
    int32_t stored[VIDEO_CAM_PARAM_NUM] = {0};
    if (VideoConfigGetCamParam(port, stored) != 0) {
        CAM_ERR("VideoConfigGetCamParam fail viPort:[%u]!", port);
        return 1;
    }
    VideoVdmCamParam apply;
    std::memcpy(apply.value, rec.param, sizeof apply.value);
    apply.value[kVideoFormat] = stored[kVideoFormat];
    if (IsExternalCamera(port)) {
        apply.value[kFlipMode] = stored[kFlipMode];
    }
    VideoVdmCamParam keep = apply;
    char mirrorKey[VYRA_OM_CONFIG_KEY_LEN];
    std::snprintf(mirrorKey, sizeof mirrorKey, "%s%u.%s", "Mediactrl.Vi.viport", port, "isMirror");
    int32_t mirror = 0;
    if (VideoConfigGetInt32(mirrorKey, &mirror, false) == 0) {
        apply.value[kMirrorMode] = mirror;
    }
    ret = VyraVideoVdmSetCamParam(port, static_cast<int32_t>(info.camCtrlId), &apply);
    VM_LOG_INFO("VyraVideoVdmSetCamParam viPort[%u] camCtrlId[%d] camType[%s] preposId[%d] ret[%d]", port,
                static_cast<int>(info.camCtrlId), info.camType, static_cast<int>(presetId), ret);
    // Stored with the preset's own mirror setting, which becomes the port's.
    if (VideoConfigSetCamParamAll(port, keep.value) != 0) {
        CAM_ERR("SetCamParamAll fail viPort[%u] camCtrlId[%d]! camType[%s] preposId[%d]", port,
                static_cast<int>(info.camCtrlId), info.camType, static_cast<int>(presetId));
        return 1;
    }
    VM_LOG_INFO("ChangePreset OK. viPort[%u] camCtrlId[%d] preposId[%d]", port, static_cast<int>(info.camCtrlId),
                static_cast<int>(presetId));
    return 0;
}

int VyraVideoDealCamSavePreset(uint32_t kind, uint32_t presetId)
{
    VM_LOG_INFO("Save Prepose: preposId[%u]", presetId);
    uint32_t port = 0u;
    int ret = VideoConfigGetPreposPort(&port, presetId, kind);
    if (ret != 0) {
        CAM_ERR("VideoConfigGetPreposPort fail ret:[%d]!", ret);
        return 1;
    }
    VideoCamInfo info;
    int usable = PresetCamera(port, &info, "VyraVideoGetCamCfgInfo fail viPort:[%u]!");
    if (usable != 0) {
        return usable;
    }
    // Every return below releases the lock.
    CamPortGuard g(port);
    int32_t stored[VIDEO_CAM_PARAM_NUM] = {0};
    if (VideoConfigGetCamParam(port, stored) != 0) {
        CAM_ERR("VideoConfigGetCamParam fail viPort:[%u]!", port);
        return 1;
    }
    CamPreposParam rec;
    std::memset(&rec, 0, sizeof rec);
    rec.valid = 1;
    rec.viPort = static_cast<int32_t>(port);
    std::memcpy(rec.param, stored, sizeof rec.param);
    // The AF mode of a preset is the preset setting; when that can't be read, the port's own.
    uint32_t af = 0u;
    if (VyraVideoStringGet("VIDEO.PRESET.AF_MODE", &af, 1u) == 0) {
        rec.param[kAfMode] = static_cast<int32_t>(af);
    }
    if (VideoGetPreposParam(&rec, &info) != 0) {
        CAM_ERR("VideoGetPreposParam fail viPort:[%u]!", port);
        return 1;
    }
    return VideoConfigSetPrepos(port, presetId, &rec, kind);
}

// ---- Commands ---------------------------------------------------------------------------------------

int VyraVideoCamPtzfCtrl(const VideoCamInfo *info, uint32_t command, uint32_t speed)
{
    if (info == nullptr || !VideoCamIsValid(*info)) {
        CAM_ERR("camCtrlId[%d] is invalid", info != nullptr ? static_cast<int>(info->camCtrlId) : -1);
        return 1;
    }
    BuildTables();
    auto it = g_moveTypeMap.find(command);
    if (it == g_moveTypeMap.end()) {
        CAM_ERR("get moveTypeMap err,type[%d]", static_cast<int>(command));
        return 1;
    }
    // The move speed reached the device manager when it was set; its move call takes none.
    (void)speed;
    return VdmPtzfRun(info->viPort, info->camCtrlId, it->second);
}

int VyraVideoCamCtrlProcess(const VideoCamInfo *info, const VideoCamCtrlParam *request)
{
    if (info == nullptr || request == nullptr || info->viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("VyraVideoCamCtrlProcess, viPort[%u] is invalid", info != nullptr ? info->viPort : VIDEO_CAM_PORT_NUM);
        return 1;
    }
    const uint32_t port = info->viPort;
    const uint32_t cmd = static_cast<uint32_t>(request->cmdType);
    if (cmd == VIDEO_CAM_CMD_PRESET_RECALL) {
        // The north API checked the number as a valid local preset: recall it (the port lock is
        // taken there, recursively).
        return VyraVideoCamCtrlChangePreset(VIDEO_PRESET_LOCAL, request->presetId);
    }
    CamPortGuard g(port);
    const uint32_t speed = VyraVideoGetCamSpeed(port);
    int ret = 0;
    if (cmd == VIDEO_CAM_CMD_AUTO_FOCUS) {
        (void)VideoConfigSetCamParam(port, kAfMode, 0);
        ret = VyraVideoVdmSetCamParamOne(port, info->camCtrlId, kAfMode, 0);
    } else if (cmd == 12u || cmd == 13u) {
        (void)VideoConfigSetCamParam(port, kAfMode, 1);
        if (IsPtzfInnerCamera(port) && VyraVideoVdmSetCamParamOne(port, info->camCtrlId, kAfMode, 1) != 0) {
            CAM_ERR("VyraVideoVdmSetCamParamOne set error");
            return -1;
        }
        ret = VyraVideoCamPtzfCtrl(info, cmd, speed);
    } else if (cmd == 0u || (cmd >= 1u && cmd <= 8u) || (cmd >= 20u && cmd <= 23u)) {
        ret = VyraVideoCamPtzfCtrl(info, cmd, speed);
    } else {
        ret = VIDEO_CAM_CMD_NOT_HANDLED;
    }
    VM_TRACE_INFO("CamCtrl:viPort[%u] ctrlId[%d] camType[%s] cmdType[%u] preposId[%u] mvSpeed[%u] ret[%d]", port,
                  static_cast<int>(info->camCtrlId), info->camType, cmd, request->presetId, speed, ret);
    return ret;
}

int VyraVideoDealCamCtrlProcess(const VideoCamCtrlParam *request)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (request == nullptr) {
        CAM_ERR("%s is NULL!", "ctrlParam");
        return -1;
    }
    if (request->viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("CamCtrlProcess, viPort[%u] is invalid", request->viPort);
        return 1;
    }
    VideoCamInfo info;
    if (VideoConfigGetCamInfo(request->viPort, &info) != 0) {
        return -1;
    }
    if (!CamUsable(info)) {
        return 1;
    }
    return VyraVideoCamCtrlProcess(&info, request);
}

// ---- Start position ----------------------------------------------------------------------------------

bool VideoConfigGetResetPrePos(uint32_t viPort)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    std::snprintf(key, sizeof key, "%s%u.%s", "Mediactrl.Vi.viport", viPort, "resetPrePos");
    uint32_t v = 0u;
    if (VyraVideoStringGet(key, &v, 1u) != 0) {
        v = 0u;
    }
    VM_LOG_INFO("cfgName[%s] resetPrepos[%d].", key, static_cast<int>(v));
    return v == 1u;
}

int VyraVideoSetPrePos1(uint32_t viPort)
{
    for (uint32_t n = 0; n < kPresetCount; ++n) {
        uint32_t port = 0u;
        int ret = VideoConfigGetPreposPort(&port, n, VIDEO_PRESET_LOCAL);
        if (ret != 0) {
            CAM_ERR("VideoConfigGetPreposPort fail ret:[%d]!", ret);
            return 1;
        }
        bool valid = false;
        ret = VideoConfigPreposIsValid(VIDEO_PRESET_LOCAL, n, &valid);
        if (ret != 0) {
            CAM_ERR("VideoConfigPreposIsValid fail ret:[%d]!", ret);
            return 1;
        }
        if (port != viPort || !valid) {
            continue;
        }
        ret = VyraVideoCamCtrlChangePreset(VIDEO_PRESET_LOCAL, n);
        if (ret != 0) {
            CAM_ERR("VyraVideoCamCtrlChangePreset fail ret:[%d]!", ret);
            return 1;
        }
        return 0;
    }
    return 0;
}

int CamBootInitSetInitPos(const VideoCamInfo *cam)
{
    if (cam == nullptr || cam->viPort >= VIDEO_CAM_PORT_NUM) {
        return 1;
    }
    const uint32_t port = cam->viPort;
    if (VideoConfigGetResetPrePos(port)) {
        return VyraVideoSetPrePos1(port);
    }
    if (IsPtzfInnerCamera(port)) {
        int ret = VideoConfigSetCamParam(port, kAfMode, 0);
        VM_LOG_INFO("set af mode ret[%d]", ret);
    }
    int ptzf = VyraVideoCamPtzfCtrl(cam, VIDEO_CAM_CMD_RESET, VyraVideoGetCamSpeed(port));
    VM_LOG_INFO("CamPtzfCtrl viPort:[%u] camCtrlId[%d] ptzfRet[%d] RESET!", port, static_cast<int>(cam->camCtrlId),
                ptzf);
    int params = VyraVideoSetCamParam(cam);
    return ptzf != 0 || params != 0 ? 1 : 0;
}

// ---- Requests ---------------------------------------------------------------------------------------

int VideoNotifyVdmSetPreset(uint32_t kind, uint32_t presetId)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    int ret = PostPreset(VIDEO_CAMCTRL_CAM_SET_PRESET, kind, presetId);
    if (ret != 0) {
        CAM_ERR("Send msg fail! preposType[%u] preposId[%d] ret[%d]", kind, static_cast<int>(presetId), ret);
        return 1;
    }
    VM_LOG_INFO("Send VIDEO_CAMCTRL_CAM_SET_PRESET preposType[%u] preposId[%d]", kind, static_cast<int>(presetId));
    return 0;
}

int VideoNotifyVdmSavePreset(uint32_t kind, uint32_t presetId)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (PostPreset(VIDEO_CAMCTRL_CAM_SAVE_PRESET, kind, presetId) != 0) {
        CAM_ERR("Send CAM_SAVE_PRESET msg fail! preposType[%u] preposId[%d]", kind, static_cast<int>(presetId));
        return 1;
    }
    VM_LOG_INFO("Send CAM_SAVE_PRESET msg success! preposType[%u] preposId[%d]", kind, static_cast<int>(presetId));
    return 0;
}

int VyraVideoPresetEnable(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    if (collection == nullptr || collection->vals == nullptr) {
        CAM_ERR("%s is NULL!", "collection.vals");
        return 1;
    }
    if (cfgId != 107u && cfgId != 108u) {
        CAM_ERR("paramType[%d] error", static_cast<int>(cfgId));
        return 1;
    }
    if (collection->valueCount == 0u) {
        return 1;
    }
    char text[sizeof collection->vals[0].data];
    std::memcpy(text, collection->vals[0].data, sizeof text);
    text[sizeof text - 1u] = '\0';
    uint32_t n = 0u;
    if (!VideoCfgParseNumber(text, &n)) {
        n = VIDEO_CFG_INVALID_NUMBER;
    }
    // 255 means "no request": the value written back after a request, nothing to do.
    if (n == kNoRequest) {
        return 0;
    }
    const char *key = cfgId == 107u ? "Video.Cam.Preset.Set" : "Video.Cam.Remote.Preset.Set";
    char keyBuf[VYRA_OM_CONFIG_KEY_LEN];
    std::snprintf(keyBuf, sizeof keyBuf, "%s.%u", key, 0u);
    if (VyraVideoConfigStringSet(keyBuf, static_cast<int32_t>(kNoRequest)) != 0) {
        CAM_ERR("reset preset enable fail! keyBuf[%s]", keyBuf);
    }
    return VideoNotifyVdmSetPreset(cfgId == 108u ? VIDEO_PRESET_REMOTE : VIDEO_PRESET_LOCAL, n);
}

int VyraVideoCfgItemCamSetPreset(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    if (collection == nullptr || collection->vals == nullptr) {
        CAM_ERR("%s is NULL!", "collection.vals");
        return 1;
    }
    if (cfgId != VIDEO_CFG_ID_PRESET_LOCAL && cfgId != VIDEO_CFG_ID_PRESET_REMOTE) {
        CAM_ERR("paramType[%d] error", static_cast<int>(cfgId));
        return 1;
    }
    const uint32_t kind = cfgId == VIDEO_CFG_ID_PRESET_LOCAL ? VIDEO_PRESET_LOCAL : VIDEO_PRESET_REMOTE;
    char key[VYRA_OM_CONFIG_KEY_LEN];
    std::memcpy(key, collection->key, sizeof key);
    key[sizeof key - 1u] = '\0';
    const std::string cfgName = key;
    uint32_t n = 0u;
    int ret = GetKeyNamePrepos(key, &n);
    if (ret != 0) {
        CAM_ERR("GetKeyNamePrepos fail ret:[%d]!", ret);
        return 1;
    }
    int result = 0;
    for (uint32_t i = 0; i < collection->valueCount; ++i) {
        const VyraOmConfigCollectionVal &v = collection->vals[i];
        if (VideoCfgValueIndex(v) != kValidInstance) {
            continue;
        }
        char text[sizeof v.data];
        std::memcpy(text, v.data, sizeof text);
        text[sizeof text - 1u] = '\0';
        uint32_t op = 0u;
        const bool number = VideoCfgParseNumber(text, &op);
        if (number && op == 0u) {
            result = VideoConfigPreposSetValid(kind, n, 0u);
        } else if (number && (op == 1u || op == 2u)) {
            VM_LOG_INFO("cfgName[%s] preposId[%u] optType[%u]", cfgName.c_str(), n, op);
            (void)VideoNotifyVdmSavePreset(kind, n);
        } else {
            int reset = VideoConfigPreposSetValid(kind, n, 1u);
            CAM_ERR("paramType[%d] optType[%u] is invalid, resetRet[%d]", static_cast<int>(cfgId), op, reset);
            return -1;
        }
    }
    return result;
}

void VideoOmCfgPresetSetInit()
{
    int32_t none[VIDEO_CAM_PORT_NUM];
    for (int32_t &v : none) {
        v = static_cast<int32_t>(kNoRequest);
    }
    int ret = VyraVideoConfigStringInstSet("Video.Cam.Preset.Set", none, VIDEO_CAM_PORT_NUM);
    if (ret != 0) {
        CAM_ERR("VyraVideoConfigStringInstSet fail! ret[%d]", ret);
    }
}

// ---- Task messages ------------------------------------------------------------------------------------

void VyraVideoDealCamSetPresetMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CAM_ERR("%s is NULL!", "msg");
        return;
    }
    CamTraceMsg("VIDEO_CAMCTRL_CAM_SET_PRESET", msg);
    int ret = VyraVideoCamCtrlChangePreset(msg->ulParam2, static_cast<uint32_t>(msg->ulParam1));
    if (ret != 0) {
        CAM_ERR("VyraVideoCamCtrlChangePreset preposType[%u] preposId[%u] fail! ret[%d]", msg->ulParam2,
                static_cast<uint32_t>(msg->ulParam1), ret);
    }
}

void VyraVideoDealCamSavePresetMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CAM_ERR("%s is NULL!", "msg");
        return;
    }
    CamTraceMsg("VIDEO_CAMCTRL_CAM_SAVE_PRESET", msg);
    const uint32_t kind = msg->ulParam2;
    const uint32_t n = static_cast<uint32_t>(msg->ulParam1);
    int ret = VyraVideoDealCamSavePreset(kind, n);
    if (ret != 0) {
        int reset = VideoConfigPreposSetValid(kind, n, 0u);
        CAM_ERR("VyraVideoDealCamSavePreset preposType[%u] preposId[%u] fail! ret[%d] resetRet[%d]", kind, n, ret,
                reset);
    }
}

void VyraVideoDealCamCtrlProcessMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CAM_ERR("%s is NULL!", "msg");
        return;
    }
    auto *req = reinterpret_cast<VideoCamCtrlParam *>(msg->ulParam1);
    if (req == nullptr) {
        CAM_ERR("%s is NULL!", "msg->ulParam1");
        return;
    }
    CamTraceMsg("VIDEO_CAMCTRL_CAM_PROCESS", msg);
    int ret = 0;
    if (msg->ulParam2 >= kRequestLen) {
        VM_LOG_INFO("viPort[%u] cmdType[%d] preposId[%u]", req->viPort, req->cmdType, req->presetId);
        ret = VyraVideoDealCamCtrlProcess(req);
    }
    (void)JBXV_ReturnBuffer_FuncLine(req, msg->ulParam2, JBXV_BUFFER_QMSG, __func__, __LINE__);
    if (ret != 0) {
        CAM_ERR("VyraVideoDealCamCtrlProcessMsg FAIL!ret[%u]", static_cast<uint32_t>(ret));
    }
}

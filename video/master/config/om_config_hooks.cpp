// The video service's start with the configuration service: the order of its start, the keys
// it reads once at start, the table of keys whose changes it watches and the change handlers
// of its own keys (the FEC small-loss switch, the main stream source, EDID compatibility).
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "video_service_internal.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_device_info.h"

namespace {

// The values the start-time thread and the change handlers write: independent words, a later
// write wins.
std::atomic<uint32_t> g_mainStreamSrcPort{0u};
std::atomic<bool> g_edidCompatFlag{false};

constexpr uint32_t kMainStreamEdidPort = 8u;

#define VIDEO_CAM_KEY(name, id) {name, id, VyraVideoSetMultiCamParam}
#define VIDEO_PORT_KEYS(field, id, handler)                                                              \
    {"Mediactrl.Vi.viport0." field, id, handler}, {"Mediactrl.Vi.viport1." field, id, handler},           \
        {"Mediactrl.Vi.viport2." field, id, handler}, {"Mediactrl.Vi.viport3." field, id, handler},       \
        {"Mediactrl.Vi.viport4." field, id, handler}, {"Mediactrl.Vi.viport5." field, id, handler},       \
        {"Mediactrl.Vi.viport6." field, id, handler}, {"Mediactrl.Vi.viport7." field, id, handler},       \
        {"Mediactrl.Vi.viport8." field, id, handler}, {"Mediactrl.Vi.viport9." field, id, handler},       \
        {"Mediactrl.Vi.viport10." field, id, handler}, {"Mediactrl.Vi.viport11." field, id, handler},     \
        {"Mediactrl.Vi.viport12." field, id, handler}, {"Mediactrl.Vi.viport13." field, id, handler},     \
        {"Mediactrl.Vi.viport14." field, id, handler}, {                                                  \
        "Mediactrl.Vi.viport15." field, id, handler                                                       \
    }

// Every watched key has its handler.
const VideoCfgKeyEntry kKeyTable[] = {
    VIDEO_CAM_KEY("VIDEO.AE_MODE", 1u),
    VIDEO_CAM_KEY("VIDEO.AE_SENSOR_GAIN", 2u),
    VIDEO_CAM_KEY("VIDEO.AE_SHUTTER", 3u),
    VIDEO_CAM_KEY("VIDEO.AE_IRIS", 4u),
    VIDEO_CAM_KEY("VIDEO.AE_EV", 5u),
    VIDEO_CAM_KEY("VIDEO.AWB_MODE", 6u),
    VIDEO_CAM_KEY("VIDEO.AWB_RED_GAIN", 7u),
    VIDEO_CAM_KEY("VIDEO.AWB_BLUE_GAIN", 8u),
    VIDEO_CAM_KEY("VIDEO.PICTURE_MODE", 9u),
    VIDEO_CAM_KEY("VIDEO.SHARPNESS", 10u),
    VIDEO_CAM_KEY("VIDEO.BRIGHT", 11u),
    VIDEO_CAM_KEY("VIDEO.CONTRAST", 12u),
    VIDEO_CAM_KEY("VIDEO.HUE", 13u),
    VIDEO_CAM_KEY("VIDEO.SATURATION", 14u),
    VIDEO_CAM_KEY("VIDEO.HDR_MODE", 15u),
    VIDEO_CAM_KEY("VIDEO.NOISE_REDUCE", 16u),
    VIDEO_CAM_KEY("VIDEO.NOISE_REDUCE2D", 17u),
    VIDEO_CAM_KEY("VIDEO.NOISE_REDUCE3D", 18u),
    VIDEO_CAM_KEY("VIDEO.FLIP_MODE", 19u),
    VIDEO_CAM_KEY("VIDEO.MIRROR_MODE", 20u),
    VIDEO_CAM_KEY("VIDEO.ANTI_FLICKER", 21u),
    VIDEO_CAM_KEY("VIDEO.POWER_FREQ", 22u),
    VIDEO_CAM_KEY("VIDEO.VIDEO_FORMAT", 23u),
    VIDEO_CAM_KEY("VIDEO.AF_SENSITIVITY", 24u),
    VIDEO_CAM_KEY("Video.CamPosition", 28u),
    {"CONF.CONFPARAM.SECSMALLLOSTENABLE", VIDEO_CFG_ID_SEC_SMALL_LOST, VyraVideoSecSmallLostUpdate},
    {"Mediactrl.Vi.mainStreamSrc", VIDEO_CFG_ID_MAIN_STREAM_SRC, VideoConfigViSetMainStreamSrc},
    VIDEO_PORT_KEYS("comId", VIDEO_CFG_ID_COM_ID, VideoConfigComIdChanged),
    VIDEO_PORT_KEYS("camType", VIDEO_CFG_ID_CAM_TYPE, VideoConfigCamTypeChanged),
    {"VIDEO.VO.MONITOR.VOLUME", 104u, VideoConfigSetVoMonitorParam},
    {"VIDEO.VO.MONITOR.BRIGHTNESS", 104u, VideoConfigSetVoMonitorParam},
    {"VIDEO.VO.MONITOR.HUE", 104u, VideoConfigSetVoMonitorParam},
    {"VIDEO.VO.MONITOR.LAYOUTMODE", 104u, VideoConfigSetVoMonitorParam},
    {"DEVM.NET.LAN1.MTU", 105u, VyraVideoMTUUpdate},
    {"Video.Cam.ThirdParty.APP.Use.Ptz", VIDEO_CFG_ID_THIRD_PARTY_PTZ, VyraVideoSetThirdPartyAppPtzSwitch},
    {"Video.Cam.Preset.Set", 107u, VyraVideoPresetEnable},
    {"Video.Cam.Remote.Preset.Set", 108u, VyraVideoPresetEnable},
    {"Video.Aux.Low.Framerate.Mode", 111u, VyraVideoCfgItemSetLowFrameRateMode},
    {"VIDEO.CORRECTION_ANGLES", 25u, VideoSetCorrectionParam},
    {"Video.ViEdidCompatibilityMode", VIDEO_CFG_ID_EDID_COMPAT, VyraVideoSetViEdidCompatibilityMode},
    {"Video.VI.HDMI.QuantizationRangeMode", 113u, VyraVideoCfgItemSetHdmiQuantizationRangeMode},
    {"Video.Camera.PrivacyCoverMode", VIDEO_CFG_ID_PRIVACY_COVER, VideoSetPrivacyCoverMode},
    {"DEVM.DEVICE.TERMINALROLE", 29u, UpdateTpconfig},
    {"DEVM.DEVICE.SUBTERMINAL.IPV4ADDR", 30u, UpdateTpconfig},
};

#undef VIDEO_CAM_KEY
#undef VIDEO_PORT_KEYS

bool ValuesMissing(const VyraOmConfigItemCollection *collection)
{
    if (VideoCfgFirstValue(collection) == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "collection.vals");
        VM_LOG_ERR("%s is NULL!", "collection.vals");
        return true;
    }
    return false;
}

int SetViMaxCapability(uint32_t viPort, uint32_t capability)
{
    if (VideoVdmSetViMaxCapability(viPort, capability) != 0) {
        VM_LOG_ERR("VideoVdmSetViMaxCapability error");
        VM_TRACE_ERR("VideoVdmSetViMaxCapability error");
        return 1;
    }
    return 0;
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------------

bool VideoCfgParseNumber(const char *text, uint32_t *out)
{
    if (text == nullptr || text[0] == '\0' || (text[0] != '-' && text[0] != '+' && (text[0] < '0' || text[0] > '9'))) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

const VyraOmConfigCollectionVal *VideoCfgFirstValue(const VyraOmConfigItemCollection *collection)
{
    if (collection == nullptr || collection->vals == nullptr || collection->valueCount == 0u) {
        return nullptr;
    }
    return &collection->vals[0];
}

uint32_t VideoCfgValueIndex(const VyraOmConfigCollectionVal &val)
{
    return val.index & 0xFFu;
}

int VideoCfgStartDetached(void *(*fn)(void *), void *arg)
{
    pthread_t tid;
    int rc = pthread_create(&tid, nullptr, fn, arg);
    if (rc != 0) {
        return rc;
    }
    return pthread_detach(tid);
}

void VideoCfgSeamResetState()
{
    g_mainStreamSrcPort.store(0u);
    g_edidCompatFlag.store(false);
    __atomic_store_n(&g_ulJbxvAuxPageDetect, 1u, __ATOMIC_RELAXED);
}

// ---- Start ------------------------------------------------------------------------------------------

const VideoCfgKeyEntry *VyraVideoCfgKeyTable(uint32_t *count)
{
    if (count != nullptr) {
        *count = static_cast<uint32_t>(sizeof kKeyTable / sizeof kKeyTable[0]);
    }
    return kKeyTable;
}

int VyraVideoOmConfigInit(void)
{
    uint32_t ret = VyraOmConfigInit(0u, "VIDEO", "VIDEO");
    if (ret != 0u) {
        VM_LOG_ERR("VyraVideoOmConfigInit fail, ret:[%d]", static_cast<int>(ret));
        VM_TRACE_ERR("VyraVideoOmConfigInit fail, ret:[%d]", static_cast<int>(ret));
        return 1;
    }
    VyraOmConfigNotifyCallback(VyraVideoCfgCallback, "VIDEO");
    VideoOmMaintanceInit();
    VideoConfigThirdPartyAppPtzInit();
    VideoOmCfgPresetSetInit();
    int rc = VideoCfgStartDetached(VideoOmConfigInitThread, nullptr);
    if (rc != 0) {
        VM_LOG_ERR("create VideoOmConfigInitThread fail, ret:[%d]", rc);
    }
    (void)VideoSetPlatformVersionToVP();
    VM_TRACE_INFO("VyraVideoOmConfigInit succ!");
    return 0;
}

int VyraVideoSecSmallLostInit(void)
{
    uint32_t value = 0u;
    if (VyraVideoStringGet("CONF.CONFPARAM.SECSMALLLOSTENABLE", &value, 1u) != 0) {
        VM_LOG_ERR("failed to init SEC small lost!");
        VM_TRACE_ERR("failed to init SEC small lost!");
        return 1;
    }
    (void)JBX_V_MC_EnableSecHP10Per(value != 0u ? 1u : 0u);
    return 0;
}

void *VideoOmConfigInitThread(void *arg)
{
    (void)arg;
    (void)pthread_setname_np(pthread_self(), "VideoCfgInit");
    VideoServiceSleepMs(1000u);
    VideoConfigViMainStreamSrcInit();
    VideoConfigEdidCompatibilityModeInit();
    VideoConfigBYOMChannelInit();
    VideoConfigAuxFrameRateModeInit();
    VideoConfigHdmiQuantizationRangeModeInit();
    VideoConfigVoParamInit();
    VideoConfigAuxPageDetectInit();
    SetTpConfig();
    return nullptr;
}

void VideoConfigViMainStreamSrcInit(void)
{
    uint32_t value = 0u;
    if (VyraVideoStringGet("Mediactrl.Vi.mainStreamSrc", &value, 1u) == 0) {
        g_mainStreamSrcPort.store(value);
        return;
    }
    VM_LOG_ERR("VideoConfigViMainStreamSrcInit fail!");
    VM_TRACE_ERR("VideoConfigViMainStreamSrcInit fail!");
}

void VideoConfigEdidCompatibilityModeInit(void)
{
    uint32_t values[VIDEO_CAM_PORT_NUM] = {0u};
    int rc = VyraVideoStringGet("Video.ViEdidCompatibilityMode", values, VIDEO_CAM_PORT_NUM);
    if (rc == -1) {
        uint32_t src = g_mainStreamSrcPort.load();
        int ret = VideoConfigSetViMaxCapability(src);
        if (ret != 0) {
            VM_TRACE_ERR("VideoConfigSetViMaxCapability, ret[%d] portId[%u]", ret, src);
            VM_LOG_ERR("VideoConfigSetViMaxCapability, ret[%d] portId[%u]", ret, src);
        }
        return;
    }
    for (uint32_t i = 0; i < VIDEO_CAM_PORT_NUM; ++i) {
        (void)VyraVideoSetViMaxCapabilityByEdidMode(i, values[i] != 0u);
    }
}

void VideoConfigBYOMChannelInit(void)
{
    uint32_t value = 0u;
    if (VyraVideoStringGet("MEDIACTRL.OPS.BYOM.USB.CHANNEL", &value, 1u) != 0) {
        return;
    }
    int ret = VideoVdmSetBYOMChannel(value);
    VM_TRACE_INFO("VideoVdmSetBYOMChannel, ret[%d] channel[%d]", ret, static_cast<int>(value));
    VM_LOG_INFO("VideoVdmSetBYOMChannel, ret[%d] channel[%d]", ret, static_cast<int>(value));
}

void VideoConfigAuxFrameRateModeInit(void)
{
    uint32_t value = 0u;
    if (VyraVideoStringGet("Video.Aux.Low.Framerate.Mode", &value, 1u) != 0) {
        return;
    }
    uint32_t on = value != 0u ? 1u : 0u;
    int ret = VideoSetAuxFrameRateMode(on);
    VM_TRACE_INFO("VideoSetAuxFrameRateMode, ret[%d] auxMode[%d]", ret, static_cast<int>(on));
    VM_LOG_INFO("VideoSetAuxFrameRateMode, ret[%d] auxMode[%d]", ret, static_cast<int>(on));
}

void VideoConfigHdmiQuantizationRangeModeInit(void)
{
    uint32_t value = 0u;
    if (VyraVideoStringGet("Video.VI.HDMI.QuantizationRangeMode", &value, 1u) != 0) {
        return;
    }
    int ret = VideoSetHdmiQuantizationRangeMode(value);
    VM_TRACE_INFO("VideoSetHdmiQuantizationRangeMode, ret[%d] mode[%d]", ret, static_cast<int>(value));
    VM_LOG_INFO("VideoSetHdmiQuantizationRangeMode, ret[%d] mode[%d]", ret, static_cast<int>(value));
}

void VideoConfigVoParamInit(void)
{
    uint32_t values[8] = {0u};
    if (VyraVideoStringGet("VIDEO.VO.MONITOR.COLORSPACE", values, 8u) != 0) {
        return;
    }
    VM_LOG_INFO("get xml colorSpace val[%d]", static_cast<int>(values[3]));
    (void)VideoVdmSetColorSpace(0u, values[3]);
}

void VideoConfigAuxPageDetectInit(void)
{
    uint32_t value = 0u;
    if (VyraVideoStringGet("Video.Aux.PageDetect.Enable", &value, 1u) != 0) {
        return;
    }
    uint32_t on = value == 1u ? 1u : 0u;
    __atomic_store_n(&g_ulJbxvAuxPageDetect, on, __ATOMIC_RELAXED);
    int ret = JBXV_CodecSetAuxPageDetect(on);
    VM_TRACE_INFO("VideoConfigAuxPageDetectInit, val[%d] ret[%d]", static_cast<int>(on), ret);
    VM_LOG_INFO("VideoConfigAuxPageDetectInit, val[%d] ret[%d]", static_cast<int>(on), ret);
}

// ---- Change handlers --------------------------------------------------------------------------------

int VyraVideoSecSmallLostUpdate(uint32_t id, const VyraOmConfigItemCollection *collection)
{
    (void)id;
    if (ValuesMissing(collection)) {
        return 1;
    }
    uint32_t value = 0u;
    bool off = VideoCfgParseNumber(VideoCfgFirstValue(collection)->data, &value) && value == 0u;
    (void)JBX_V_MC_EnableSecHP10Per(off ? 0u : 1u);
    return 0;
}

int VideoConfigViSetMainStreamSrc(uint32_t id, const VyraOmConfigItemCollection *collection)
{
    (void)id;
    if (ValuesMissing(collection)) {
        return 1;
    }
    uint32_t src = 0u;
    if (!VideoCfgParseNumber(VideoCfgFirstValue(collection)->data, &src)) {
        src = VIDEO_CFG_INVALID_NUMBER;
    }
    return VideoConfigSetViMaxCapability(src);
}

int VyraVideoSetViEdidCompatibilityMode(uint32_t id, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection)) {
        return 1;
    }
    if (id != VIDEO_CFG_ID_EDID_COMPAT) {
        return 1;
    }
    const VyraOmConfigCollectionVal *first = VideoCfgFirstValue(collection);
    bool compat = std::strcmp(first->data, "0") != 0;
    return VyraVideoSetViMaxCapabilityByEdidMode(VideoCfgValueIndex(*first), compat);
}

// ---- Input capability ---------------------------------------------------------------------------------

int VyraVideoSetViMaxCapabilityByEdidMode(uint32_t viPort, bool compatMode)
{
    if (!JBXV_GetViPortEdidCapa(viPort)) {
        VM_LOG_INFO("EDID not open: %u", viPort);
        return 0;
    }
    if (viPort == kMainStreamEdidPort && VyraVideoGetMainStreamSupport4K60() == 0u) {
        g_edidCompatFlag.store(compatMode);
        if (g_mainStreamSrcPort.load() == kMainStreamEdidPort) {
            return SetViMaxCapability(kMainStreamEdidPort, 0u);
        }
    }
    return SetViMaxCapability(viPort, compatMode ? 0u : 1u);
}

int VideoConfigSetViMaxCapability(uint32_t mainStreamSrcPort)
{
    g_mainStreamSrcPort.store(mainStreamSrcPort);
    if (g_edidCompatFlag.load()) {
        VM_LOG_INFO("Edid Compatibility Mode is open!");
        return 0;
    }
    if (!JBXV_GetViPortEdidCapa(kMainStreamEdidPort)) {
        VM_LOG_INFO("EDID not open");
        return 0;
    }
    if (VyraVideoGetMainStreamSupport4K60() != 0u) {
        return 0;
    }
    uint32_t type = JBXV_GetViPortType(mainStreamSrcPort);
    return VideoVdmSetViMaxCapability(kMainStreamEdidPort, (type == 3u || type == 5u) ? 0u : 1u);
}

uint32_t VideoConfigGetMainStreamSrcPort(void)
{
    return g_mainStreamSrcPort.load();
}

bool VideoConfigGetEdidCompatFlag(void)
{
    return g_edidCompatFlag.load();
}

uint32_t VideoConfigGetAuxPageDetect(void)
{
    return __atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED);
}

// ---- Hooks that have nothing to do on this system -----------------------------------------------------

void VideoVyraOmConfigInit(void)
{
}

void VideoOmCameraCfgInit(void)
{
}

int VyraVideoSetRealTimeCalibrate(uint32_t on)
{
    (void)on;
    return 0;
}

int VyraVideoStopCamRealTimeCalibrate(void)
{
    return 0;
}

int VyraVideoCamGet3WBoundaryState(void)
{
    return 0;
}

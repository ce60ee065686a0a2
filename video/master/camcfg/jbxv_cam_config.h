// The camera configuration inside the video service: what it knows of each camera port (camera
// information, controller names, versions, capability, move speed, port name), the plug and pixel
// events and the camera initialisation that follows them, and the 25 camera parameters with
// their reads, writes and pushes to the camera. All camera work runs in task VDM or on the
// initialisation thread of a plug-in; the per-port lock of the camera state serialises them.
#ifndef JBXV_CAM_CONFIG_H
#define JBXV_CAM_CONFIG_H

#include <cstdint>
#include <map>
#include <string>

#include "vyra_video_config.h"

struct JBXV_S_MESSAGE;

// ---- The 25 camera parameters -----------------------------------------------------------------
constexpr uint32_t VIDEO_CAM_PARAM_NUM = 25u;
// The parameter types that reach the camera without a key of their own.
constexpr uint32_t VIDEO_CAM_PARAM_CORRECTION_ANGLE = 25u;
constexpr uint32_t VIDEO_CAM_PARAM_POSITION = 28u;
// All 25 parameters of a port, element p holding the parameter of position p; handed to the
// device manager by value.
struct VideoVdmCamParam {
    int32_t value[VIDEO_CAM_PARAM_NUM];
};
static_assert(sizeof(VideoVdmCamParam) == 100u, "25 signed words, no pointer");
// The key of position p, or null outside 0..24.
const char *VideoCamParamKey(uint32_t position);

// ---- Camera information ------------------------------------------------------------------------
// 0; 1 for a port of 16 or more or a port whose camType or comId can't be read.
int VideoConfigGetCamInfo(uint32_t viPort, VideoCamInfo *out);
int VideoConfigGetCamCtrlId(uint32_t viPort, uint32_t *out);
int VideoConfigGetCamType(uint32_t viPort, std::string *out);
bool IsUSBCamera(uint32_t viPort);
// A camera the service may control: a USB camera, or control id 0..4.
bool VideoCamIsValid(const VideoCamInfo &info);
int VyraVideoQueryCtrlIdName(char *out, uint32_t capacity, const VideoCamInfo *info);
void VyraVideoGetCtrlIdNameMap();
int VyraVideoUpdateCamType(VideoCamInfo *info, uint8_t *changed);
int VyraVideoUpdateOmCamVersion(const VideoCamInfo *info, const std::string &version, uint32_t remove);
int VyraVideoUpdateCamVerAndType(VideoCamInfo *info, bool *changed);
void VyraVideoRmCamVersion(uint32_t ctrlId);
int VyraVideoCamInitPre(const VideoCamInfo *info, uint32_t tries);
int VyraVideoCamInitExternCamInfo(VideoCamInfo *info, uint32_t tries);
int WaitForInnerCameraInitSuccess(uint32_t tries);
int VyraVideoCamPlugInInit(uint32_t viPort);
int VyraVideoSetCamSpeed(uint32_t viPort, uint32_t speed);
// The port's move speed as last set (0 before any).
uint32_t VyraVideoGetCamSpeed(uint32_t viPort);
// Copies min(len, record size) bytes of the port's capability record: 0; 1 for a port of 16 or
// more or a null out.
int VyraVideoGetCamCapability(uint32_t viPort, void *cap, uint32_t len);
constexpr uint32_t VIDEO_CAM_CAPABILITY_LEN = 1788u;
int VideoSetPortName(uint32_t viPort, const char *name);
std::string VideoGetPortName(uint32_t viPort);
int VideoNotifyVdmViPlugInfo(uint32_t viPort, uint32_t linkState, const char *name);
// info: 6 words (24 bytes).
int VideoNotifyVdmPixelInfo(uint32_t viPort, const uint32_t *info);
void VyraVideoDealCamPlug(uint32_t viPort, int32_t linkState);
void VyraVideoDealCamPixelInfo(uint32_t viPort, const uint32_t *info);
void VyraVideoDealCamPlugMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamPixelInfoMsg(JBXV_S_MESSAGE *msg);
// Ends the camera initialisation threads: no new one starts, sleeping ones wake, and the call
// waits up to boundMs for all to end. 0 when none is left, 1 otherwise.
int VyraVideoCamInitThreadsStop(uint32_t boundMs);
// Allows initialisation threads again (after a stop).
void VyraVideoCamInitThreadsAllow();
// A stop of the initialisation threads is under way (or done and not yet allowed again).
bool VideoCamInitStopRequested();
// Initialisation threads still running.
uint32_t VyraVideoCamInitThreadsRunning();
// A camera sleep of ms through the service's clock, cut short by a stop: false when stopped.
bool VideoCamSleepMs(uint32_t ms);

// ---- Camera parameters -------------------------------------------------------------------------
int VideoConfigGetCamParam(uint32_t viPort, int32_t *params);
int VyraVideoConfigGetCamCfgOm(uint32_t viPort, int32_t *params);
int VyraVideoConfigSetCamCfgOm(uint32_t viPort, const int32_t *params);
int VideoConfigSetCamParamAll(uint32_t viPort, const int32_t *params);
int VideoConfigSetCamParam(uint32_t viPort, uint32_t type, int32_t value);
int VyraVideoSetCamParam(const VideoCamInfo *info);
int VyraVideoQuerySetCamCfg(uint32_t viPort);
int VyraVideoSetMultiCamParam(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
void VyraVideoDealCamParamMsg(JBXV_S_MESSAGE *msg);

// ---- Presets and PTZF control --------------------------------------------------------------------
constexpr uint32_t VIDEO_PRESET_LOCAL = 0u;
constexpr uint32_t VIDEO_PRESET_REMOTE = 1u;
// The largest preset number the stored presets accept (keys accept 0..31).
constexpr uint32_t VIDEO_PRESET_STORE_MAX = 32u;
// A preset in memory: 37 signed words.
struct CamPreposParam {
    int32_t reserved;
    int32_t camId;
    int32_t valid;
    int32_t viPort;
    int32_t param[VIDEO_CAM_PARAM_NUM];
    int32_t ptzf[4];  // pan, tilt, zoom, focus
    int32_t crop[4];
};
static_assert(sizeof(CamPreposParam) == 37u * 4u, "37 signed words");
// The device manager's PTZF position and crop window records.
struct VdmPtzfCtrlParam {
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
    int32_t focus;
    int32_t zero1;
    int32_t camId;
    int32_t zero2;
};
static_assert(sizeof(VdmPtzfCtrlParam) == 28u, "7 signed words, no pointer");
struct VdmCropCtrlParam {
    int32_t crop[4];
    int32_t camId;
};
static_assert(sizeof(VdmCropCtrlParam) == 20u, "5 signed words, no pointer");
// Commands of the camera-control request.
constexpr uint32_t VIDEO_CAM_CMD_RESET = 0u;
constexpr uint32_t VIDEO_CAM_CMD_AUTO_FOCUS = 11u;
constexpr uint32_t VIDEO_CAM_CMD_PRESET_RECALL = 14u;
constexpr int VIDEO_CAM_CMD_NOT_HANDLED = 16;

uint32_t VyraVideoConfigGetPresetCount();
int VideoConfigPreposIsValid(uint32_t kind, uint32_t presetId, bool *inUse);
int VideoConfigPreposSetValid(uint32_t kind, uint32_t presetId, uint8_t value);
int ResetPreposVaild(uint32_t kind, uint32_t presetId, uint32_t value);
int VideoConfigGetPreposPort(uint32_t *viPort, uint32_t presetId, uint32_t kind);
// values: count (41) entries; name: instance 3.
int VyraVideoConfigGetPrepos(const char *key, uint32_t *values, uint32_t count, uint32_t first, std::string *name);
int VideoConfigGetPrepos(uint32_t kind, uint32_t presetId, CamPreposParam *rec, std::string *name);
int VideoConfigSetPrepos(uint32_t viPort, uint32_t presetId, const CamPreposParam *rec, uint32_t kind);
int VideoConfigPreposExtended(uint32_t viPort, uint32_t presetId, int32_t *values, uint32_t count);
int VideoConfigSavePrePos(uint32_t presetId, const int32_t *values, uint32_t kind);
int VyraVideoConfigSavePrepos(const char *key, const int32_t *values, uint32_t count, uint32_t first);
int VideoGetPreposParam(CamPreposParam *rec, const VideoCamInfo *info);
int VyraVideoCamCtrlChangePosPreset(const VideoCamInfo *info, const CamPreposParam *rec);
int VyraVideoCamCtrlChangePreset(uint32_t kind, uint32_t presetId);
int VyraVideoDealCamSavePreset(uint32_t kind, uint32_t presetId);
int VyraVideoCamPtzfCtrl(const VideoCamInfo *info, uint32_t command, uint32_t speed);
struct VideoCamCtrlParam;
int VyraVideoCamCtrlProcess(const VideoCamInfo *info, const VideoCamCtrlParam *request);
int VyraVideoDealCamCtrlProcess(const VideoCamCtrlParam *request);
int CamBootInitSetInitPos(const VideoCamInfo *cam);
int VyraVideoSetPrePos1(uint32_t viPort);
bool VideoConfigGetResetPrePos(uint32_t viPort);
int VyraVideoPresetEnable(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
int VyraVideoCfgItemCamSetPreset(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
int VideoNotifyVdmSetPreset(uint32_t kind, uint32_t presetId);
int VideoNotifyVdmSavePreset(uint32_t kind, uint32_t presetId);
void VideoOmCfgPresetSetInit();
void VyraVideoDealCamSetPresetMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamSavePresetMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamCtrlProcessMsg(JBXV_S_MESSAGE *msg);

// ---- Other video items ------------------------------------------------------------------------------
// out: volume, brightness, layout mode, hue.
int VideoConfigGetVoMonitorParamOm(uint32_t voPort, int32_t *out);
int VideoConfigSetVoMonitorParam(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
int VyraVideoCfgItemSetLowFrameRateMode(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
int VyraVideoCfgItemSetHdmiQuantizationRangeMode(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
int VideoSetCorrectionParam(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
void VyraVideoSetInnerCamCorrectionParam();
int VyraVideoGetOmConfigCamCorrectionLevel(int32_t *out);
int VyraVideoGetInterlaceOutFlag(bool *out);
void VyraVideoMTUInit();
int VyraVideoMTUUpdate(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
void VyraVideoEncEnH264BpCifFmtInit();
void VyraVideoDecIFrameIntervalInit();
int SetTpConfig();
int UpdateTpconfig(uint32_t cfgId, const VyraOmConfigItemCollection *collection);
int VideoConfigGetMainSrcPort(uint32_t *port);

// ---- Seams for the tests -----------------------------------------------------------------------
// The version and name maps as they stand.
std::map<int32_t, std::string> VideoCamSeamVersions();
std::map<int32_t, std::string> VideoCamSeamCtrlNames();
// Clears the maps, port names, speeds and capability records.
void VideoCamSeamResetTables();

#endif

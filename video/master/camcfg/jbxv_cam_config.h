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
int VideoNotifyVdmViPlugInfo(uint32_t viPort, int32_t linkState, const char *name);
// info: 24 bytes.
int VideoNotifyVdmPixelInfo(uint32_t viPort, const void *info);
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

// ---- Seams for the tests -----------------------------------------------------------------------
// The version and name maps as they stand.
std::map<int32_t, std::string> VideoCamSeamVersions();
std::map<int32_t, std::string> VideoCamSeamCtrlNames();
// Clears the maps, port names, speeds and capability records.
void VideoCamSeamResetTables();

#endif

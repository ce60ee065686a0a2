// What the configuration hooks ask of the services around them: the device manager (its own
// library, libvyra_video_vdm), the camera configuration store with its change dispatcher, and
// the main control. The last two stand in one file here each (camera_config_standin.cpp,
// main_control_standin.cpp) until the part of the service that owns them is built; that part
// then replaces its file and these declarations stay.
//
// The configuration reads and writes are real (they go to the configuration service); the
// calls of the stand-ins answer 0. A test may watch every such call and answer it (the hook
// below); the test programs that watch the device manager's calls link its recording double
// (tests/device_manager_double.cpp) in place of the library's definitions.
#ifndef VIDEO_NEIGHBOURS_H
#define VIDEO_NEIGHBOURS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyra_video_conf.h"
#include "vyra_video_config.h"

// ---- Device manager (libvyra_video_vdm) ----------------------------------------------------------
#include "vyra_video_vdm_interface.h"

// ---- Camera configuration store and its change dispatcher -------------------------------------
// The typed reads and writes and the change dispatcher are the camera configuration's own.
#include "jbxv_configset_common.h"
int VideoConfigGetCamCtrlId(uint32_t viPort, uint32_t *out);
int VideoConfigGetCamType(uint32_t viPort, std::string *out);
int VideoConfigGetCamInfo(uint32_t viPort, VideoCamInfo *out);
// params: the stored parameters by mode, VIDEO_CAM_PARAM_NUM entries.
constexpr uint32_t VIDEO_CAM_PARAM_NUM = 27u;
int VideoConfigGetCamParam(uint32_t viPort, int32_t *params);
int VideoConfigGetMainSrcPort(uint32_t *port);
int VideoConfigPreposIsValid(uint32_t type, uint32_t presetId, bool *inUse);
// The number of camera presets: 32 on the master CPU, else 0.
uint32_t VyraVideoConfigGetPresetCount();
// Copies a camera port's capability record (len bytes): 0.
int VyraVideoGetCamCapability(uint32_t viPort, void *cap, uint32_t len);
bool IsUSBCamera(uint32_t viPort);
int VyraVideoCamInitPre(const VideoCamInfo *cam, uint32_t mode);
int CamBootInitSetInitPos(const VideoCamInfo *cam);
int VyraVideoSetCamParam(const VideoCamInfo *cam);
int VyraVideoUpdateCamVerAndType(const VideoCamInfo *cam, bool *changed);
void VyraVideoUpdateOmCamVersion(const VideoCamInfo *cam, const std::string &version, uint32_t flag);
void VyraVideoRmCamVersion(uint32_t comId);
#include "vyra_video_codec_debug.h"  // JBXV_CodecSetAuxPageDetect
void SetTpConfig();
void VideoOmCfgPresetSetInit();
// The camera-control work task VDM serves, one call per message id; the handler of a message
// that carries a buffer owns it and gives it back.
struct JBXV_S_MESSAGE;
void VyraVideoDealCamPlugMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamCtrlProcessMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamSavePresetMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamSetPresetMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamPixelInfoMsg(JBXV_S_MESSAGE *msg);
void VyraVideoDealCamParamMsg(JBXV_S_MESSAGE *msg);

// ---- Main control -------------------------------------------------------------------------------
// (The small-loss switch, JBX_V_MC_EnableSecHP10Per, is the media control's: vyra_video_conf.h.)
// The name the main control holds for an input port, "" when it holds none.
std::string VideoInPortName(uint32_t viPort);
// The status the main control holds for an input port (1: active).
uint32_t VideoInPortStatus(uint32_t viPort);

// ---- Seam for the tests ---------------------------------------------------------------------------
struct NeighbourCall {
    const char *name;
    int64_t args[4];
    std::string text;        // a text argument
    std::string *out;        // a text the call answers, when it has one
    int32_t *values;         // stored values the call answers, when it has them
    bool *flag;              // a flag the call answers, when it has one
};
// Sees every call above that does not reach the configuration service; true with *result set
// answers the call in place of this platform's answer.
using NeighbourHook = std::function<bool(NeighbourCall &call, int *result)>;
void VideoNeighbourSeamSetHook(NeighbourHook hook);
// The answer of a call: the hook's, else dflt.
int NeighbourAnswer(NeighbourCall &call, int dflt);
NeighbourCall MakeNeighbourCall(const char *name, int64_t a0 = 0, int64_t a1 = 0, int64_t a2 = 0, int64_t a3 = 0);
// A call without arguments or result, seen by the hook.
void NeighbourNotice(const char *name);

#endif

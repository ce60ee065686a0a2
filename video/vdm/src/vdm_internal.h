// Inside the device manager: its log line, the port callbacks every manager calls, the record
// that hands them over, the camera adapter hooks and the seams the tests reach them through.
#ifndef VDM_INTERNAL_H
#define VDM_INTERNAL_H

#include <cstdint>
#include <list>

#include "vyra_om_log_client.h"
#include "vyra_video_log.h"
#include "vyra_video_vdm_interface.h"

VyraOmLogTap VdmLogTap();
// Records go to the video private log; error and warning lines are traced as well.
#define VDM_LOG(level, ...)                                                                              \
    VYRA_OM_LIB_LOG(VdmLogTap(), VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), (level), __VA_ARGS__)
#define VDM_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetVideoTracLevel(), (level), "VDM", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define VDM_LOG_ERR(...)                                  \
    do {                                                  \
        VDM_LOG(VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__);    \
        VDM_TRACE(JBXV_TRACE_ERROR, __VA_ARGS__);         \
    } while (0)
#define VDM_LOG_WARN(...)                                 \
    do {                                                  \
        VDM_LOG(VYRA_OM_LOG_LEVEL_WARNING, __VA_ARGS__);  \
        VDM_TRACE(JBXV_TRACE_WARN, __VA_ARGS__);          \
    } while (0)
#define VDM_LOG_INFO(...) VDM_LOG(VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)
#define VDM_LOG_DEBUG(...) VDM_LOG(VYRA_OM_LOG_LEVEL_DEBUG, __VA_ARGS__)

// The six port callbacks every device manager calls.
namespace VideoVdm {
struct ViPortPlugInfo {
    uint32_t portId;
    uint32_t mode;
    bool isPlug;
};
int VideoViPortPlugCallBack(unsigned port, unsigned mode, const char *viName, const char *uniqueName, bool isPlug);
int VideoViPortOutCallBack(unsigned port);
int VideoViPixelInfoCallBack(unsigned port, VideoVdmViInfo &info);
int VideoVoPortPlugCallBack(unsigned port, unsigned mode);
int VideoVoPortOutCallBack(unsigned port);
int VideoDdcInfoCallBack(unsigned port, std::list<VyraVideoVdmInfo> &capabilities);
void VideoViConfigSetOne(unsigned port);
// Registers the camera side (camera = true) or the screen side with the six callbacks:
// 0, or -1 when the manager refused them.
int VideoRegVdmCallBack(bool camera);
}  // namespace VideoVdm

// Handed by value to each device manager; the receiver sets registered to 1 once it copied the
// record and uses it only then.
struct VdmRegisterFunctionParam {
    uint32_t registered;
    int (*voPortPlug)(unsigned port, unsigned mode);
    int (*voPortOut)(unsigned port);
    int (*viPixelInfo)(unsigned port, VideoVdmViInfo &info);
    int (*ddcInfo)(unsigned port, std::list<VyraVideoVdmInfo> &capabilities);
    int (*viPortPlug)(unsigned port, unsigned mode, const char *viName, const char *uniqueName, bool isPlug);
    int (*viPortOut)(unsigned port);
};
// {0, the six port callbacks}.
VdmRegisterFunctionParam VdmPortCallbacks();

// The camera adapter hooks: no effect on this platform, out-parameters left as they are.
int VdmAdaptHdmiInit(VdmRegisterFunctionParam param);
int VdmAdaptOdmChangeCameraState(unsigned source);
int VdmAdaptCameraInit();
int VdmAdaptGetCamParam(int port, void *param);
int VdmAdaptSetCamParam(unsigned comId, int mode, const void *param);
int VdmAdaptSetCamParamOne(unsigned port, int comId, int type, int value);
int VdmAdaptQueryCameraCapability(unsigned port, void *capability);
int VdmAdaptCloseCamera(unsigned port);
int VdmAdaptPTZControl(unsigned port, unsigned moveType);
int VdmAdaptGetPtzfLimitParam(int port, void *param);
int VdmAdaptGetPtzfCtrlParam(int port, void *param);
int VdmAdaptQueryIsExistInnerCamera(bool &exists);

// The managers the interface starts. Each answers 0 once it holds the record.
int VdmCameraSideRegister(VdmRegisterFunctionParam param);
int VdmScreenSideRegister(VdmRegisterFunctionParam param);

// Whether this process may change devices itself (runs as root); otherwise the virtual-device
// service does it for the user.
bool VdmIsAdmin();

// ---- Seams for the tests ------------------------------------------------------------------------
void VdmSeamSetLogTap(VyraOmLogTap tap);
// 1 or 0 in place of the process's own answer to VdmIsAdmin, -1 back to it; the previous value.
int VdmSeamSetAdmin(int admin);
// The pause between the camera side and the screen side at start-up (milliseconds).
using VdmSleepFn = void (*)(uint32_t ms);
VdmSleepFn VdmSeamSetSleep(VdmSleepFn fn);
void VdmSleepMs(uint32_t ms);
// Back to the state at load: tables zero, nothing pending, not initialised.
void VdmSeamResetInterface();
// The vi table entry of a port (a copy).
VideoVdmViInfo VdmSeamViEntry(unsigned port);

#endif

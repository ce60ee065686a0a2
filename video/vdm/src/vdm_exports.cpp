// The device manager's exports that hand a call to a manager or answer with a fixed result on
// this platform (the engine binds every one of them at link time).
#include "vdm_internal.h"
#include "vdm_managers.h"

extern "C" {

int VideoOpenVoPort(uint32_t port)
{
    // Only the virtual camera's port has something to open. Other port numbers are not checked and
    // succeed without any action.
    if (port != VDM_VO_PORT_VIRTUAL_CAMERA) {
        return 0;
    }
    return VirtualCameraOpen(port, VdmPortCallbacks());
}

int VideoCloseVoPort(uint32_t port)
{
    // The virtual camera's own result is returned; closing another port does nothing and succeeds.
    return port == VDM_VO_PORT_VIRTUAL_CAMERA ? VirtualCameraClose(port) : 0;
}

int VideoVdmReceiveFrame(uint32_t port, const void *data, uint32_t length)
{
    // Checked before the port, so a null frame fails even on a port whose frames are dropped. On
    // ports other than the virtual camera's a frame is ignored and reported as accepted.
    if (data == nullptr) {
        VDM_LOG_ERR("%s is NULL!", "data");
        return 1;
    }
    return port == VDM_VO_PORT_VIRTUAL_CAMERA ? VirtualCameraProcessFrame(port, data, length) : 0;
}

int VideoOpenViPort(uint32_t port)
{
    // The result of the open is dropped: the caller gets 0 even when the virtual display did not
    // open, and cannot learn of a failure from this return value.
    if (port == VDM_VI_PORT_VIRTUAL_DISPLAY) {
        (void)VdmVirtualDisplayOpen();
    }
    return 0;
}

int VideoCloseViPort(uint32_t port)
{
    // As with the open, the close result is dropped and other ports succeed untouched.
    if (port == VDM_VI_PORT_VIRTUAL_DISPLAY) {
        (void)VdmVirtualDisplayClose();
    }
    return 0;
}

uint32_t VyraVideoGetExtendDisplayId(void)
{
    return VdmVirtualDisplayGetId();
}

int VyraVideoVdmGetCamParam(int32_t viPort, void *param)
{
    return VdmAdaptGetCamParam(viPort, param);
}

int VyraVideoVdmSetCamParam(uint32_t comId, int32_t mode, const void *param)
{
    return VdmAdaptSetCamParam(comId, mode, param);
}

int VyraVideoVdmSetCamParamOne(uint32_t viPort, uint32_t comId, uint32_t mode, int32_t value)
{
    // The adapter takes signed identifiers, hence the casts; viPort and value go through as they
    // are.
    return VdmAdaptSetCamParamOne(viPort, static_cast<int>(comId), static_cast<int>(mode), value);
}

int VdmGetPtzfCtrlParam(uint32_t viPort, void *param)
{
    return VdmAdaptGetPtzfCtrlParam(static_cast<int>(viPort), param);
}

int VdmGetPtzfLimitParam(uint32_t viPort, void *param)
{
    return VdmAdaptGetPtzfLimitParam(static_cast<int>(viPort), param);
}

int VideoVdmQueryIsExistInnerCamera(bool *exists)
{
    // Has to come before the call, which takes a reference: a null pointer must not be
    // dereferenced to make one.
    if (exists == nullptr) {
        VDM_LOG_ERR("%s is NULL!", "exists");
        return 1;
    }
    return VdmAdaptQueryIsExistInnerCamera(*exists);
}

int VyraVideoVdmQueryCameraCapability(uint32_t viPort, void *capability)
{
    // The result is kept in a variable so that success and failure are both logged before it goes
    // back unchanged.
    int ret = VdmAdaptQueryCameraCapability(viPort, capability);
    VDM_LOG_INFO("VdmAdaptQueryCameraCapability ret %d", ret);
    return ret;
}

// Returns 0 whatever the adapter answers to the change of source.
int VideoVdmSetViMainStreamSrc(uint32_t source)
{
    (void)VdmAdaptOdmChangeCameraState(source);
    return 0;
}

int VdmPtzfRun(uint32_t viPort, uint32_t unused, uint32_t controlId)
{
    (void)unused;
    // Any non-zero adapter result becomes 1, so callers can tell success from failure but not one
    // failure from another.
    if (VdmAdaptPTZControl(viPort, controlId) != 0) {
        VDM_LOG_ERR("VdmAdaptPTZControl failed, viport[%d] controlId[%d]", static_cast<int>(viPort),
                    static_cast<int>(controlId));
        return 1;
    }
    VDM_LOG_INFO("VdmAdaptPTZControl sucess, viport[%d] controlId[%d]", static_cast<int>(viPort),
                 static_cast<int>(controlId));
    return 0;
}

// ---- Fixed results ------------------------------------------------------------------------------

int VideoEptzCtrlCallbackInit(void) { return 0; }
// The engine's eight pan-tilt-zoom callbacks are not kept: nothing here calls them.
int VideoEptzCallbackInit(const void *table) { (void)table; return 0; }
// Apart from VideoGetVoVdmInfo, the functions in this block that return a value answer 0.
// Arguments are not looked at, so null pointers and unknown ports get the same answer.
int VideoInitUvcDevice(void) { return 0; }
int VideoDeInitUvcDevice(void) { return 0; }
int VyraVideoVdmSetThirdPartyAppPtzSwitch(uint32_t comId, bool on) { (void)comId; (void)on; return 0; }
int VdmSetPtzfCtrlParam(uint32_t viPort, const void *param) { (void)viPort; (void)param; return 0; }
int VdmSetPtzfRunSpeed(uint32_t viPort, int32_t speed) { (void)viPort; (void)speed; return 0; }
int VideoSetVoParam(uint32_t voPort, const void *param) { (void)voPort; (void)param; return 0; }
// Returns 0 without writing mode. The same holds for the other output parameters in this block,
// such as status, running, exists and value: a caller has to set its variable beforehand, because
// a 0 here does not mean that it was filled.
int VideoGetVoPortMode(uint32_t voPort, uint32_t *mode) { (void)voPort; (void)mode; return 0; }
int VyraVideoVdmGetDebugCmd(const char *command) { (void)command; return 0; }
int VideoGetCameraCOMConnectStatus(uint32_t comId, uint32_t *status) { (void)comId; (void)status; return 0; }
int VideoVdmSetViMaxCapability(uint32_t viPort, uint32_t capability) { (void)viPort; (void)capability; return 0; }
int VideoVdmSetPower(uint32_t comId, uint32_t awake) { (void)comId; (void)awake; return 0; }
int VideoVdmSetVoLedParam(uint32_t voPort, const void *param) { (void)voPort; (void)param; return 0; }
int VideoEnableVoPort(uint32_t voPort, bool enable) { (void)voPort; (void)enable; return 0; }
int VideoSetScreenOffset(uint32_t viPort, int32_t x, int32_t y) { (void)viPort; (void)x; (void)y; return 0; }
int VideoSetTestImgParam(uint32_t index, uint32_t type, const char *path) { (void)index; (void)type; (void)path; return 0; }
int VideoVdmSetExtvpWirelessSrc(uint32_t source) { (void)source; return 0; }
int VdmJudgePtRunning(uint32_t viPort, bool *running) { (void)viPort; (void)running; return 0; }
int VdmSetViFaceQueHandle(uint32_t viPort, uint32_t handle) { (void)viPort; (void)handle; return 0; }
int VdmSetFocusInfo(uint32_t viPort, const void *info) { (void)viPort; (void)info; return 0; }
int VdmJudgeAfRunning(uint32_t viPort, bool *running) { (void)viPort; (void)running; return 0; }
int VideoVdmSetBYOMSrcDevice(uint32_t device) { (void)device; return 0; }
int VideoVdmSetAnnotationStatus(uint32_t status) { (void)status; return 0; }
int VideoVdmQueryIsExistSideTypeC(bool *exists) { (void)exists; return 0; }
int VideoVdmSetBYOMChannel(uint32_t channel) { (void)channel; return 0; }
int VideoVdmSetColorSpace(uint32_t voPort, uint32_t colorSpace) { (void)voPort; (void)colorSpace; return 0; }
int VideoSetHdmiQuantizationRangeMode(uint32_t mode) { (void)mode; return 0; }
int VdmSetCropCtrlParam(uint32_t viPort, const void *param) { (void)viPort; (void)param; return 0; }
int VdmGetCropCtrlParam(uint32_t viPort, void *param) { (void)viPort; (void)param; return 0; }
int VideoSetAuxFrameRateMode(uint32_t on) { (void)on; return 0; }
int VideoVdmGetBspVioPixelVal(uint32_t viPort, void *value) { (void)viPort; (void)value; return 0; }
int VyraVideoSetCamOmCfg(const void *config) { (void)config; return 0; }
int VideoTpConfig(const char *config) { (void)config; return 0; }
// The exception in this block: 1 tells the caller that neither info1 nor info2 was filled.
int VideoGetVoVdmInfo(uint32_t voPort, void *info1, void *info2) { (void)voPort; (void)info1; (void)info2; return 1; }
void VideoInitUVC(void) {}
void VideoVdmSetPrivacyCoverSwitchFromOsv(uint32_t on) { (void)on; }

// C linkage gives these functions plain symbol names, but their parameters are still C++ strings.
// Caller and library must therefore agree on the layout of std::string, and the linker cannot
// notice a difference in the parameter types.
int VdmGetCamType(uint32_t comId, std::string &type) { (void)comId; (void)type; return 0; }
int VdmSetCamType(uint32_t comId, const std::string &type) { (void)comId; (void)type; return 0; }
int VyraVideoVdmGetExeCommand(const char *command, const std::vector<std::string> &args, std::string &out1,
                              std::string &out2)
{
    (void)command;
    (void)args;
    (void)out1;
    (void)out2;
    // Reports success although command is not run; out1 and out2 keep what the caller had in them.
    return 0;
}

}  // extern "C"

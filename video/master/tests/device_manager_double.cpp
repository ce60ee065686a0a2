// A recording double of the device manager for the test programs that watch what the service
// asks of it: linked into the program, these definitions take the place of the library's, each
// call is shown to the neighbour hook and answered as the library answers on this platform
// (its setters do nothing and succeed, no camera device reports a version) unless the hook
// answers it.
#include <cstring>

#include "video_neighbours.h"

int VideoVdmSetViMaxCapability(uint32_t viPort, uint32_t capability)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmSetViMaxCapability", viPort, capability);
    return NeighbourAnswer(c, 0);
}

int VideoVdmSetBYOMChannel(uint32_t channel)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmSetBYOMChannel", channel);
    return NeighbourAnswer(c, 0);
}

int VideoSetAuxFrameRateMode(uint32_t on)
{
    NeighbourCall c = MakeNeighbourCall("VideoSetAuxFrameRateMode", on);
    return NeighbourAnswer(c, 0);
}

int VideoSetHdmiQuantizationRangeMode(uint32_t mode)
{
    NeighbourCall c = MakeNeighbourCall("VideoSetHdmiQuantizationRangeMode", mode);
    return NeighbourAnswer(c, 0);
}

int VideoVdmSetColorSpace(uint32_t voPort, uint32_t colorSpace)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmSetColorSpace", voPort, colorSpace);
    return NeighbourAnswer(c, 0);
}

int VideoVdmSetPower(uint32_t comId, uint32_t awake)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmSetPower", comId, awake);
    return NeighbourAnswer(c, 0);
}

int VdmSetCamType(uint32_t comId, const std::string &type)
{
    NeighbourCall c = MakeNeighbourCall("VdmSetCamType", comId);
    c.text = type;
    return NeighbourAnswer(c, 0);
}

int VdmGetViPortStatus(uint32_t viPort)
{
    NeighbourCall c = MakeNeighbourCall("VdmGetViPortStatus", viPort);
    return NeighbourAnswer(c, 0);
}

int VideoGetCameraVersion(uint32_t comId, std::string &text)
{
    NeighbourCall c = MakeNeighbourCall("VideoGetCameraVersion", comId);
    c.out = &text;
    return NeighbourAnswer(c, 0);
}

int VyraVideoVdmGetExeCommand(const char *command, const std::vector<std::string> &args, std::string &out1,
                              std::string &out2)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoVdmGetExeCommand");
    c.text = command != nullptr ? command : "";
    for (const std::string &a : args) {
        c.text += " " + a;
    }
    c.out = &out1; // a test may script the output text
    (void)out2;
    return NeighbourAnswer(c, 0);
}

int VyraVideoVdmSetCamParamOne(uint32_t viPort, uint32_t comId, uint32_t mode, int32_t value)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoVdmSetCamParamOne", viPort, comId, mode, value);
    return NeighbourAnswer(c, 0);
}

int VyraVideoVdmSetThirdPartyAppPtzSwitch(uint32_t comId, bool on)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoVdmSetThirdPartyAppPtzSwitch", comId, on ? 1 : 0);
    return NeighbourAnswer(c, 0);
}

int VideoSetTestImgParam(uint32_t index, uint32_t type, const char *path)
{
    NeighbourCall c = MakeNeighbourCall("VideoSetTestImgParam", index, type);
    c.text = path != nullptr ? path : "";
    return NeighbourAnswer(c, 0);
}

int VyraVideoSetTermTypeToVdm(uint32_t termType)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoSetTermTypeToVdm", termType);
    return NeighbourAnswer(c, 0);
}

void VideoInitUVC(void)
{
    NeighbourNotice(__func__);
}

void VideoDeviceDeinit(void)
{
    NeighbourNotice(__func__);
}

// The registration: the callbacks travel as the call's arguments (the fifth, the flag, in the
// text), so that a test can drive them as the manager's threads would.
int VideoDeviceInit(VdmOmCallBack omcallBack, VdmMsgCallBack msgcallBack, VdmMsgMallocCallBack msgMallocCallback,
                    VdmMsgFreeCallBack msgFreeCallback, uint32_t flag)
{
    NeighbourCall c = MakeNeighbourCall("VideoDeviceInit", reinterpret_cast<intptr_t>(omcallBack),
                                        reinterpret_cast<intptr_t>(msgcallBack),
                                        reinterpret_cast<intptr_t>(msgMallocCallback),
                                        reinterpret_cast<intptr_t>(msgFreeCallback));
    c.text = std::to_string(flag);
    return NeighbourAnswer(c, 0);
}

int VideoDeviceFeatureInit(void)
{
    NeighbourCall c = MakeNeighbourCall("VideoDeviceFeatureInit");
    return NeighbourAnswer(c, 0);
}

int VideoEptzCallbackInit(const void *table)
{
    NeighbourCall c = MakeNeighbourCall("VideoEptzCallbackInit", reinterpret_cast<intptr_t>(table));
    return NeighbourAnswer(c, 0);
}

// The existence questions answer through the call's flag; unanswered, as this platform answers:
// no inner camera, the side Type-C flag left as it came.
int VideoVdmQueryIsExistInnerCamera(bool *exists)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmQueryIsExistInnerCamera");
    c.flag = exists;
    if (exists != nullptr) {
        *exists = false;
    }
    return NeighbourAnswer(c, 0);
}

int VideoVdmQueryIsExistSideTypeC(bool *exists)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmQueryIsExistSideTypeC");
    c.flag = exists;
    return NeighbourAnswer(c, 0);
}

int VideoVdmSetViMainStreamSrc(uint32_t source)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmSetViMainStreamSrc", source);
    return NeighbourAnswer(c, 0);
}

int VideoVdmSetExtvpWirelessSrc(uint32_t source)
{
    NeighbourCall c = MakeNeighbourCall("VideoVdmSetExtvpWirelessSrc", source);
    return NeighbourAnswer(c, 0);
}

// The PTZF reads answer through the call's values (six limit words, or the first three words of
// the position); unanswered, as this platform answers: nothing read, success.
int VdmGetPtzfLimitParam(uint32_t viPort, void *param)
{
    NeighbourCall c = MakeNeighbourCall("VdmGetPtzfLimitParam", viPort);
    c.values = static_cast<int32_t *>(param);
    return NeighbourAnswer(c, 0);
}

int VdmGetPtzfCtrlParam(uint32_t viPort, void *param)
{
    NeighbourCall c = MakeNeighbourCall("VdmGetPtzfCtrlParam", viPort);
    c.values = static_cast<int32_t *>(param);
    return NeighbourAnswer(c, 0);
}

// The four LED values travel in the call's arguments.
int VideoVdmSetVoLedParam(uint32_t voPort, const void *param)
{
    int32_t v[4] = {};
    if (param != nullptr) {
        std::memcpy(v, param, sizeof v);
    }
    NeighbourCall c = MakeNeighbourCall("VideoVdmSetVoLedParam", voPort, v[0], v[1], v[2]);
    c.text = std::to_string(v[3]);
    return NeighbourAnswer(c, 0);
}

int VideoOpenViPort(uint32_t port)
{
    NeighbourCall c = MakeNeighbourCall("VideoOpenViPort", port);
    return NeighbourAnswer(c, 0);
}

int VideoCloseViPort(uint32_t port)
{
    NeighbourCall c = MakeNeighbourCall("VideoCloseViPort", port);
    return NeighbourAnswer(c, 0);
}

int VideoEnableViPort(uint32_t port, uint32_t enable)
{
    NeighbourCall c = MakeNeighbourCall("VideoEnableViPort", port, enable);
    return NeighbourAnswer(c, 0);
}

// A PTZF command's camera and pan travel in the call's arguments.
int VdmSetPtzfCtrlParam(uint32_t viPort, const void *param)
{
    int32_t pan = 0;
    if (param != nullptr) {
        std::memcpy(&pan, param, sizeof pan);
    }
    NeighbourCall c = MakeNeighbourCall("VdmSetPtzfCtrlParam", viPort, pan);
    return NeighbourAnswer(c, 0);
}

// The camera type read answers through the call's text (out); unanswered: empty, success.
int VdmGetCamType(uint32_t comId, std::string &type)
{
    NeighbourCall c = MakeNeighbourCall("VdmGetCamType", comId);
    c.out = &type;
    return NeighbourAnswer(c, 0);
}

// The whole parameter record: its first three values travel in the arguments, all 25 in the
// text ("v0,v1,...").
int VyraVideoVdmSetCamParam(uint32_t comId, int32_t mode, const void *param)
{
    std::string all;
    const auto *v = static_cast<const int32_t *>(param);
    for (uint32_t i = 0; v != nullptr && i < 25u; ++i) {
        all += (i == 0u ? "" : ",") + std::to_string(v[i]);
    }
    NeighbourCall c = MakeNeighbourCall("VyraVideoVdmSetCamParam", comId, mode);
    c.text = all;
    return NeighbourAnswer(c, 0);
}

// The read-back answers through the call's values (25); unanswered: nothing read, success.
int VyraVideoVdmGetCamParam(int32_t viPort, void *param)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoVdmGetCamParam", viPort);
    c.values = static_cast<int32_t *>(param);
    return NeighbourAnswer(c, 0);
}

int VyraVideoVdmQueryCameraCapability(uint32_t viPort, void *capability)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoVdmQueryCameraCapability", viPort);
    c.values = static_cast<int32_t *>(capability);
    return NeighbourAnswer(c, 0);
}

int VdmSetPtzfRunSpeed(uint32_t viPort, int32_t speed)
{
    NeighbourCall c = MakeNeighbourCall("VdmSetPtzfRunSpeed", viPort, speed);
    return NeighbourAnswer(c, 0);
}

// The move: vi port, control id and move type in the arguments.
int VdmPtzfRun(uint32_t viPort, uint32_t unused, uint32_t controlId)
{
    NeighbourCall c = MakeNeighbourCall("VdmPtzfRun", viPort, unused, controlId);
    return NeighbourAnswer(c, 0);
}

// The crop window read answers through the call's values (five words); unanswered: nothing read.
int VdmGetCropCtrlParam(uint32_t viPort, void *param)
{
    NeighbourCall c = MakeNeighbourCall("VdmGetCropCtrlParam", viPort);
    c.values = static_cast<int32_t *>(param);
    return NeighbourAnswer(c, 0);
}

// The four crop values and the camera id travel in the arguments and the text.
int VdmSetCropCtrlParam(uint32_t viPort, const void *param)
{
    int32_t v[5] = {};
    if (param != nullptr) {
        std::memcpy(v, param, sizeof v);
    }
    NeighbourCall c = MakeNeighbourCall("VdmSetCropCtrlParam", viPort, v[0], v[1], v[2]);
    c.text = std::to_string(v[3]) + "," + std::to_string(v[4]);
    return NeighbourAnswer(c, 0);
}

// The link state answers through the call's values (one word); unanswered: left as it came.
int VideoGetCameraCOMConnectStatus(uint32_t comId, uint32_t *status)
{
    NeighbourCall c = MakeNeighbourCall("VideoGetCameraCOMConnectStatus", comId);
    c.values = reinterpret_cast<int32_t *>(status);
    return NeighbourAnswer(c, 0);
}

// The terminal configuration travels in the text.
int VideoTpConfig(const char *config)
{
    NeighbourCall c = MakeNeighbourCall("VideoTpConfig");
    c.text = config != nullptr ? config : "";
    return NeighbourAnswer(c, 0);
}

// The camera adapter hooks: on this platform no camera adapter exists, so every hook answers 0
// and leaves what it was given as it was (the caller's flag of the inner-camera query keeps the
// value the caller set).
#include "vdm_internal.h"

int VdmAdaptHdmiInit(VdmRegisterFunctionParam param)
{
    (void)param;
    return 0;
}

int VdmAdaptOdmChangeCameraState(unsigned source)
{
    (void)source;
    return 0;
}

int VdmAdaptCameraInit()
{
    return 0;
}

int VdmAdaptGetCamParam(int port, void *param)
{
    (void)port;
    (void)param;
    return 0;
}

int VdmAdaptSetCamParam(unsigned comId, int mode, const void *param)
{
    (void)comId;
    (void)mode;
    (void)param;
    return 0;
}

int VdmAdaptSetCamParamOne(unsigned port, int comId, int type, int value)
{
    (void)port;
    (void)comId;
    (void)type;
    (void)value;
    return 0;
}

int VdmAdaptQueryCameraCapability(unsigned port, void *capability)
{
    (void)port;
    (void)capability;
    return 0;
}

int VdmAdaptCloseCamera(unsigned port)
{
    (void)port;
    return 0;
}

int VdmAdaptPTZControl(unsigned port, unsigned moveType)
{
    (void)port;
    (void)moveType;
    return 0;
}

int VdmAdaptGetPtzfLimitParam(int port, void *param)
{
    (void)port;
    (void)param;
    return 0;
}

int VdmAdaptGetPtzfCtrlParam(int port, void *param)
{
    (void)port;
    (void)param;
    return 0;
}

int VdmAdaptQueryIsExistInnerCamera(bool &exists)
{
    (void)exists;
    return 0;
}

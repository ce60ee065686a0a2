// The device managers that are not part of this library yet: the camera manager and the virtual
// camera. The camera side's registration succeeds with nobody reporting (logged once); the
// virtual camera does not open and takes no frames.
#include <atomic>

#include "vdm_managers.h"

namespace {

std::atomic<bool> g_cameraLogged{false};
std::atomic<bool> g_vircamLogged{false};

void LogOnce(std::atomic<bool> &logged, const char *what)
{
    if (!logged.exchange(true)) {
        VDM_LOG_WARN("%s not built", what);
    }
}

}  // namespace

// No camera manager runs yet: the registration succeeds with nobody reporting, so the
// engine starts without cameras or screens instead of failing its start-up.
int VdmCameraSideRegister(VdmRegisterFunctionParam param)
{
    (void)param;
    LogOnce(g_cameraLogged, "CameraDeviceManager");
    return 0;
}

int VdmVirtualCameraOpen(uint32_t port, VdmRegisterFunctionParam callbacks)
{
    (void)port;
    (void)callbacks;
    LogOnce(g_vircamLogged, "VirtualCamera");
    return 1;
}

int VdmVirtualCameraClose(uint32_t port)
{
    (void)port;
    LogOnce(g_vircamLogged, "VirtualCamera");
    return 1;
}

int VdmVirtualCameraProcessFrame(uint32_t port, const void *data, uint32_t length)
{
    (void)port;
    (void)data;
    (void)length;
    LogOnce(g_vircamLogged, "VirtualCamera");
    return 1;
}


// The device manager that is not part of this library yet: the camera manager. The camera
// side's registration succeeds with nobody reporting (logged once).
#include <atomic>

#include "vdm_managers.h"

namespace {

std::atomic<bool> g_cameraLogged{false};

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

/* The facts of the running system for the device checks. */
#include "DiagnosisFacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

#include <unistd.h>

#include "ClientPaths.h"
#include "vyra_vdev.h"
#include "vyra_wlan.h"

namespace diagnosis {

namespace {

/* The virtual-device service has this long to accept (the GUI thread may wait on it). */
constexpr uint32_t kServiceProbeMs = 500u;

} // namespace

QString ProbeAnswerFolder()
{
    // The per-user state folder holds the log folder; the probe's answers live beside it.
    const QString log = vyra::client::ClientPathsGet().logDir;
    return QDir::cleanPath(log + "/../probe") + "/";
}

DiagnosisFacts SystemFacts()
{
    DiagnosisFacts f;
    f.systemInfo = VyraDevmGetSystemInfo;
    f.adapters = VyraDevmGetNetworkAdapterInfo;
    f.gpus = VyraDevmGetGpuInfo;
    f.wlanSupported = VyraDevmIsSupportWlanSta;
    f.wlanOpened = VyraDevmIsWlanStaOpened;
    f.prettyProductName = [] { return QSysInfo::prettyProductName(); };
    f.wifiDirectFeatureLevel = [] { return VyraWlanFeatureLevel(); };
    // The virtual camera and audio output need nothing of the kernel version: their presence is
    // the driver check's question.
    f.byomFeatureLevel = [] { return kNewestFeatureLevel; };
    f.p2pInterfaces = [] {
        uint32_t n = 0;
        return VyraWlanP2pInterfaceCount(&n) == VYRA_WLAN_OK ? n : 0u;
    };
    f.virtualDevices = [](uint32_t *mask) { return VyraVdevInstalled(mask); };
    f.vdevServiceProbe = [] { return VyraVdevServiceProbe(kServiceProbeMs); };
    f.isAdministrator = [] { return geteuid() == 0; };
    f.probeAnswerDir = [] { return ProbeAnswerFolder(); };
    f.programDir = [] { return QCoreApplication::applicationDirPath() + "/"; };
    return f;
}

} // namespace diagnosis

/* The facts about this PC that the device checks read, each one call that a test can replace.
 * The defaults ask the device-management client, the WLAN and virtual-device layers, os-release
 * and the process itself. */
#ifndef CORVALINK_DIAGNOSIS_FACTS_H
#define CORVALINK_DIAGNOSIS_FACTS_H

#include <QString>

#include <cstdint>
#include <functional>

#include "vyra_om_devm_client.h"

namespace diagnosis {

/* The feature level at which a version gate passes. */
constexpr uint32_t kNewestFeatureLevel = 10u;

/* The probe's answer file and the Wi-Fi display support library. */
constexpr char kProbeAnswerFile[] = "data.txt";
constexpr char kWfdSupportLibrary[] = "WfdSupport.so";

struct DiagnosisFacts {
    std::function<int(DevmSystemInfo *)> systemInfo;
    std::function<int(DevmAdapterList *)> adapters;
    std::function<int(DevmGpuList *)> gpus;
    std::function<int(uint8_t *)> wlanSupported;
    std::function<int(uint8_t *)> wlanOpened;
    /* The system's product name as os-release gives it. */
    std::function<QString()> prettyProductName;
    /* The feature levels of the Wi-Fi Direct and the BYOM gates. */
    std::function<uint32_t()> wifiDirectFeatureLevel;
    std::function<uint32_t()> byomFeatureLevel;
    /* WLAN interfaces able to take both peer-to-peer roles. */
    std::function<uint32_t()> p2pInterfaces;
    /* Which virtual devices exist (VYRA_VDEV_AUDIO | VYRA_VDEV_CAMERA), or -1 when unreadable. */
    std::function<int(uint32_t *)> virtualDevices;
    /* 0 when the virtual-device service accepted a connection, else an errno value. */
    std::function<int()> vdevServiceProbe;
    std::function<bool()> isAdministrator;
    /* Folder of the probe's answer file and folder of the program (with '/'). */
    std::function<QString()> probeAnswerDir;
    std::function<QString()> programDir;
};

/* The facts of the running system. */
DiagnosisFacts SystemFacts();

/* The per-user folder where the Miracast probe writes its answer (its working folder). */
QString ProbeAnswerFolder();

} // namespace diagnosis

#endif

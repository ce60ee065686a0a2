/*
 * The room device's built-in capabilities by its terminal type, reported to the application as
 * soon as the device authorises the client (event 24).
 */
#include <cstring>

#include "projection_client_internal.h"
#include "session_links.h"
#include "session_records.h"
#include "share_records.h"

namespace {

constexpr uint32_t kMaxVolume = 21u;
constexpr uint32_t kTerminalNoDevices = 0xEEEEEEu;
constexpr uint32_t kNewTerminalFirst = 0xEEEEECu;
constexpr uint32_t kNewTerminalLast = 0xEEEEEEu;
/* Terminal types without a built-in camera. */
const uint32_t kNoCamera[] = {0xEEEEEDu, 0xFC3000u, 0xFD0000u, 0xFD4000u, 0xFD6000u, 0xFD7000u, 0xFFFFFEu};
/* Types 0xFD6000 and 0xFD7000 (bit 12 aside) have no built-in microphone. */
constexpr uint32_t kNoMicType = 0xFD6000u;
constexpr uint32_t kNoMicIgnoredBit = 0x1000u;

}  // namespace

void ProjectionClientBuiltInCaps(uint32_t terminalType, uint32_t *camera, uint32_t *microphone, uint32_t *volume)
{
    *camera = 1u;
    for (uint32_t type : kNoCamera) {
        if (type == terminalType) {
            *camera = 0u;
        }
    }
    *microphone = (terminalType & ~kNoMicIgnoredBit) == kNoMicType ? 0u : 1u;
    *volume = kMaxVolume;
    if (terminalType == kTerminalNoDevices) {
        *camera = 0u;
        *microphone = 0u;
        *volume = 0u;
    }
}

uint32_t ProjectionClientSetRemoteDevCapability(uint32_t terminalType)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("tcpGlbMngr is null.");
        PC_LOGE("App set capability fail.");
        return 1u;
    }
    uint32_t camera = 0;
    uint32_t microphone = 0;
    uint32_t volume = 0;
    ProjectionClientBuiltInCaps(terminalType, &camera, &microphone, &volume);
    m->devCap.camera.store(camera);
    m->devCap.microphone.store(microphone);
    m->devCap.volume.store(volume);
    if (terminalType == 0u) {
        PC_LOGI("App not notify.");
        return 0u;
    }
    /* The report carries the first six words and the serial; the mirror and brightness words
     * stay zero here (their own exchanges report them). */
    const DeviceCapRecord now = ProjectionClientCurrentDevCaps(m);
    DeviceCapRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.camera = now.camera;
    rec.microphone = now.microphone;
    rec.isSupportBYOM = now.isSupportBYOM;
    rec.volume = now.volume;
    rec.transcode = now.transcode;
    rec.byomSwitchStatus = now.byomSwitchStatus;
    std::memcpy(rec.deviceSn, now.deviceSn, sizeof(rec.deviceSn));
    (void)ProjectionClientReportRemoteDevCapability(&rec);
    return 0u;
}

uint32_t ProjectionClientReportRemoteDevCapability(const RemoteDeviceCapabilitys *record)
{
    return ProjectionClientNotifyRemoteDevCapabilitys(record, record != nullptr ? sizeof(*record) : 0u);
}

bool ProjectionClientIsNewTerminalType(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("httpManager is null.");
        return false;
    }
    const uint32_t type = h->terminalType.load();
    return type >= kNewTerminalFirst && type <= kNewTerminalLast;
}

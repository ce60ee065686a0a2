// The notifications the system hands the device monitor, in the shape the notification objects
// receive them: endpoints added, removed and changing state, default changes, session activity,
// volume, display name and format changes, with ids and names of any length and content, into
// the monitor's own manager and on to the engine's callbacks. Every record the engine is given
// has a terminated id and name inside their fields.
//
// Input: records of [op (1)][id length (1)][name length (1)][two words (8)][id units][name bytes].
// No sound server is reached: the manager works without an enumerator, as when none runs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devmon_internal.h"
#include "manager/audio_win_manager.h"
#include "notify/audio_imm_device_client.h"

namespace {

template <typename T>
void Terminated(const T *text, size_t units)
{
    for (size_t i = 0; i < units; ++i) {
        if (text[i] == 0) {
            return;
        }
    }
    __builtin_trap();
}

void CheckInfo(AudIMMDeviceInfo *info)
{
    if (info == nullptr) {
        return;
    }
    Terminated(info->id, AUD_IMM_DEVICE_ID_LEN);
    Terminated(info->name, sizeof(info->name));
}

void CheckEvent(AudMonitEventInfo *) {}
void CheckCtrl(AudMonitCtrlInfo *ctrl)
{
    if (ctrl != nullptr) {
        Terminated(ctrl->id, AUD_MONIT_CTRL_ID_LEN);
    }
}
void Quiet(void *) {}

const AudMonitCallbacks kCallbacks = {CheckEvent, CheckCtrl, CheckInfo, CheckInfo, CheckInfo,
                                      CheckInfo,  CheckInfo, CheckInfo, Quiet};

struct Monitor {
    Monitor()
    {
        // Never the machine's server, nor one autospawned.
        setenv("PULSE_SERVER", "unix:/nonexistent/vyra-devmon-fuzz", 1);
        manager = std::make_unique<devmon::AudioWinManager>(&kCallbacks);
        client = std::make_unique<devmon::AudioIMMDeviceClient>(manager.get(), nullptr);
    }
    std::unique_ptr<devmon::AudioWinManager> manager;
    std::unique_ptr<devmon::AudioIMMDeviceClient> client;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Monitor m;
    size_t at = 0;
    for (int n = 0; n < 32 && at + 11 <= size; ++n) {
        const uint8_t op = data[at];
        const size_t idUnits = data[at + 1];
        const size_t nameBytes = data[at + 2];
        uint32_t w0 = 0, w1 = 0;
        memcpy(&w0, data + at + 3, 4);
        memcpy(&w1, data + at + 7, 4);
        at += 11;
        // The system's strings are terminated; their length is anything, the units any value.
        std::vector<AudWChar> id;
        for (size_t i = 0; i < idUnits * 2 && at + 2 <= size; i += 2, at += 2) {
            id.push_back(static_cast<AudWChar>(data[at] | data[at + 1] << 8));
        }
        id.push_back(0);
        const size_t nb = nameBytes < size - at ? nameBytes : size - at;
        std::string name(reinterpret_cast<const char *>(data + at), nb);
        at += nb;
        name = name.c_str();
        float level = 0;
        memcpy(&level, &w1, sizeof(level));
        AudioWinDevConfig cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.portType = w0 & 0xFFu;
        cfg.direct = (w0 >> 8) & 3u;
        cfg.channels = (w0 >> 10) & 0x3Fu;
        cfg.rate = w1;
        cfg.active = (w0 >> 16) & 1u;
        switch (op % 11u) {
        case 0: m.client->OnDeviceAdded(id.data(), name.c_str()); break;
        case 1: m.client->OnDeviceRemoved(id.data()); break;
        case 2: m.client->OnDeviceStateChanged(id.data(), w0); break;
        case 3: m.client->OnDefaultDeviceChanged(w0 & 3u, w1 & 3u, id.data(), name.c_str()); break;
        case 4: m.manager->OnSessionActive(id.data(), w0 & 3u, cfg, (w1 & 1u) != 0u); break;
        case 5: m.manager->OnVolumeChanged(id.data(), w0 & 3u, level, (w0 & 0x100u) != 0u); break;
        case 6: m.manager->OnDisplayNameChanged(id.data(), w0 & 3u, name.c_str()); break;
        case 7: m.manager->OnSessionFormatChanged(id.data(), w0 & 3u, cfg); break;
        case 8: m.manager->OnSessionStateChanged(id.data(), w0 & 3u, w1); break;
        case 9: m.manager->OnSimpleVolumeChanged(level, (w0 & 1u) != 0u); break;
        default: (void)m.manager->OnPropertyValueChanged(id.data(), w0); break;
        }
    }
    return 0;
}

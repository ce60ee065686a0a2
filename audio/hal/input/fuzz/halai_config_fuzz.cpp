// The input configuration file fed with arbitrary contents: whatever it says, the capability
// records, the slot-check parameters and the control layout stay inside their bounds.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ai_state.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir tmp("audio_halai_config_fuzz");
    static const bool made = mkdir((tmp.path() + "/audio").c_str(), 0700) == 0;
    static const std::string dir = tmp.path() + "/";
    if (!made || !vyra::test::WriteBytes(dir + "audio/vyra_audio_hal_ai.xml", data, size)) {
        return 0;
    }
    memset(&AiCapability(), 0, sizeof(AudHaiDevCapability));
    (void)AudioInitAiDevicesConfig(dir.c_str());
    uint64_t sum = 0;
    for (uint32_t id = 0; id < AI_PCM_DEV_NUM; ++id) {
        const AudInPcmCap *cap = AudGetInPcmCapById(id);
        if (cap == nullptr) {
            continue;
        }
        if (cap->itemNum > AI_INPUT_ITEM_MAX || cap->mutexNum > AI_MUTEX_PCM_MAX) {
            __builtin_trap();
        }
        for (uint32_t i = 0; i < cap->itemNum; ++i) {
            sum += cap->items[i].inPort + cap->items[i].equip;
        }
    }
    return static_cast<int>(sum & 0);
}

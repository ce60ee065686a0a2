// The output configuration file fed with arbitrary contents: whatever it says, the device
// records, the default map and the routing matrix stay inside their bounds.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "ao_config.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

// Writes each input as the configuration file of a temporary directory, resets the configuration,
// loads it and walks the results through the library's accessors. A count or number out of range
// traps, which the fuzzer reports as a crash. The load's result is ignored, so the checks apply to
// refused files as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The statics are set up on the first input and shared by all later ones in the process.
    static vyra::test::TempDir tmp("audio_halao_config_fuzz");
    static const bool made = mkdir((tmp.path() + "/audio").c_str(), 0700) == 0;
    static const std::string dir = tmp.path() + "/";
    if (!made || !vyra::test::WriteBytes(dir + "audio/vyra_audio_hal_ao.xml", data, size)) {
        return 0;
    }
    AoConfigResetForTest();
    (void)AudioInitAoDevicesConfig(dir.c_str());
    uint64_t sum = 0;
    for (uint32_t id = 0; id < AO_PCM_DEV_NUM; ++id) {
        const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
        if (cap == nullptr) {
            continue;
        }
        if (cap->devItemNum > AO_DEV_ITEM_MAX) {
            __builtin_trap();
        }
        for (uint32_t i = 0; i < cap->devItemNum; ++i) {
            uint32_t first = 0;
            uint32_t count = 0;
            AudAoItemEquipRange(&cap->items[i], &first, &count);
            // first + count is one past the last equipment, so equality with the limit is allowed.
            if (cap->items[i].channel > AO_ITEM_CHANNEL_MAX || first + count > AUD_OUTPUT_EQUIP_NUM) {
                __builtin_trap();
            }
            sum += AudGetOutputPortData(static_cast<int32_t>(first))[0];
        }
    }
    uint32_t count = 0;
    const uint32_t *map = AudsGetDefaultOutMap(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (map[i] >= AUD_OUTPUT_EQUIP_NUM) {
            __builtin_trap();
        }
    }
    const AudMatrixInfo *m = AudGetMaxtrixInfoPtr();
    if (m->inNodeNum > AO_MATRIX_NODE_MAX || m->outNodeNum > AO_MATRIX_NODE_MAX) {
        __builtin_trap();
    }
    for (uint32_t i = 0; i < m->outNodeNum; ++i) {
        sum += m->outNodes[i].portIndex;
    }
    // Yields 0 for every sum; libFuzzer reserves other return values.
    return static_cast<int>(sum & 0);
}

// ApaPreControl with arbitrary record bytes for every command: the first input byte picks the
// command, the rest fills the record (its address fields cleared, as the engine's are either
// null or its own), and a frame follows so that what the command set is used.
#define APA_D_LIBRARY 1
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "apa_d_api.h"
#include "apa_instance.h"
#include "apa_param_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool init = [] {
        setenv("VYRA_APA_BACKEND", "speex", 1);
        return ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr) == 0;
    }();
    (void)init;
    if (size < 1) {
        return 0;
    }
    static uint32_t h = ApaPreCreate(2, 2, nullptr);
    auto rec = std::make_unique<AudApaParamRecord>();
    std::memset(rec.get(), 0, sizeof(*rec));
    std::memcpy(rec.get(), data + 1, std::min(size - 1, sizeof(*rec)));
    rec->coefListA = nullptr;
    rec->coefListB = nullptr;
    rec->nullCallback = rec->vadPostProcess = rec->aecPostProcess = rec->slaveEnhancer = nullptr;
    for (ApaRecordEqMap &m : rec->eqMap) {
        m.freqs = nullptr;
        m.gains = nullptr;
    }
    rec->inEqFreqs = nullptr;
    rec->inEqGains = nullptr;
    rec->extProc = nullptr;
    uint32_t cmd = data[0] % 64;
    (void)ApaPreControl(h, cmd, rec.get());
    std::vector<float> frame(apa::kMaxSlots * apa::kSlotLen, 1000.0f);
    (void)ApaPreProcessLen(h, frame.data(), 384, 14, nullptr);
    return 0;
}

#include "cfft.h"

#include "awm_log.h"

namespace {

constexpr const char *kUnit = "CFft";

// Registered before the first block and not while blocks are embedded (no lock, by contract).
FftMethods g_fft = {nullptr, nullptr, nullptr, nullptr};

}  // namespace

namespace AWM {

const FftMethods &RegisteredFft()
{
    return g_fft;
}

}  // namespace AWM

extern "C" int CAWM_RegisterFFTMethod(const FftMethods *record)
{
    if (record == nullptr || record->forward == nullptr || record->inverse == nullptr || record->userData == nullptr) {
        AWM_REPORT(kUnit, "The fft callback parameter is incorrect.");
        return static_cast<int>(SOUNDSEAL_BAD_ARGUMENT);
    }
    g_fft = *record;
    return static_cast<int>(SOUNDSEAL_OK);
}

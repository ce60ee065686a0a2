// The watermark configuration: defaults and range-checked setters.
#include <cfloat>
#include <new>

#include "awm_log.h"
#include "soundseal_awm.h"
#include "soundseal_seed.h"

namespace AWM {

namespace {

constexpr const char *kUnit = "InterConfig";

constexpr int32_t kLengthTplMin = 1, kLengthTplMax = 32;
constexpr int32_t kLengthPNMin = 1, kLengthPNMax = 10;
constexpr double kDeltaMin = DBL_EPSILON, kDeltaMax = 5.0;
constexpr double kDeltaTplMin = DBL_EPSILON, kDeltaTplMax = 1.0;
constexpr double kXZMax = 0.4;  // the lower bound 0 is itself refused
constexpr int32_t kPreAudioCountMin = 1, kPreAudioCountMax = 19;
constexpr int32_t kLengyMin = 100, kLengyMax = 500;
constexpr int32_t kExtendPerLengy = 20;
constexpr int32_t kExtendLengyMax = 16384;
constexpr double kTrustRateMin = 0.0, kTrustRateMax = 1.0;
constexpr double kFrequencyDomainMin = 1.0, kFrequencyDomainMax = 2.0;

// Inclusive bounds. Written so that a NaN, which compares false with everything, is refused too:
// it would reach the block arithmetic and the conversion to 16-bit samples.
bool Within(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

}  // namespace

Config::~Config() = default;

InterConfig::InterConfig() : markSeed_(SOUNDSEAL_MARK_SEED), supportedSampleRates_{16000, 44100, 48000}
{
}

InterConfig::~InterConfig() = default;

uint32_t InterConfig::SetLengthTpl(int32_t v)
{
    if (v < kLengthTplMin || v > kLengthTplMax) {
        AWM_REPORT(kUnit, "Set lengthTpl illegal! lengthTpl is %d", v);
        return SOUNDSEAL_BAD_CONFIG;
    }
    lengthTpl_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetSampleRate(int32_t v)
{
    if (v <= 0) {
        AWM_REPORT(kUnit, "Set sampleRate less than or equal to 0! sampleRate is %d", v);
        return SOUNDSEAL_BAD_CONFIG;
    }
    if (!supportedSampleRates_.empty() && supportedSampleRates_.count(v) == 0) {
        AWM_REPORT(kUnit, "Set sampleRate illegal! sampleRate is %d", v);
        return SOUNDSEAL_BAD_SAMPLE_RATE;
    }
    sampleRate_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetLengthPN(int32_t v)
{
    if (v < kLengthPNMin || v > kLengthPNMax) {
        AWM_REPORT(kUnit, "Set lengthPN illegal! lengthPN is %d", v);
        return SOUNDSEAL_BAD_CONFIG;
    }
    // Each pattern value covers two chips.
    lengthPN_ = (v + 1) / 2 * 2;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetDelta(double v)
{
    if (!Within(v, kDeltaMin, kDeltaMax)) {
        AWM_REPORT(kUnit, "Set delta illegal! delta is %f", v);
        return SOUNDSEAL_BAD_CONFIG;
    }
    delta_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetDeltaTpl(double v)
{
    if (!Within(v, kDeltaTplMin, kDeltaTplMax)) {
        AWM_REPORT(kUnit, "Set deltaTpl illegal! deltaTpl is %f", v);
        return SOUNDSEAL_BAD_CONFIG;
    }
    deltaTpl_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetXZ(double v)
{
    if (!(v > 0.0 && v <= kXZMax)) {
        AWM_REPORT(kUnit, "Set xz illegal! xz is %f", v);
        return SOUNDSEAL_BAD_CONFIG;
    }
    xz_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetPreAudioCount(int32_t v)
{
    if (v < kPreAudioCountMin || v > kPreAudioCountMax) {
        AWM_REPORT(kUnit, "Set preAudioCount illegal! preAudioCount is %d", v);
        return SOUNDSEAL_BAD_CONFIG;
    }
    preAudioCount_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetLengy(int32_t v)
{
    if (v < kLengyMin || v > kLengyMax) {
        AWM_REPORT(kUnit, "The lengy is not in the correct range.");
        return SOUNDSEAL_BAD_CONFIG;
    }
    lengy_ = v;
    // The frame always has room for the history and the block, whatever was set before.
    extendLengy_ = kExtendPerLengy * v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetExtendLengy(int32_t v)
{
    if (lengy_ == 0) {
        AWM_REPORT(kUnit, "Set lengy before setting extendLengy.");
        return SOUNDSEAL_BAD_CONFIG;
    }
    // Only raised: a shorter frame could no longer hold the history and the block.
    if (v < extendLengy_ || v > kExtendLengyMax) {
        AWM_REPORT(kUnit, "The extendLengy is not in the correct range.");
        return SOUNDSEAL_BAD_CONFIG;
    }
    extendLengy_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetSingleThread(bool v)
{
    singleThread_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetTrustRate(double v)
{
    if (!Within(v, kTrustRateMin, kTrustRateMax)) {
        AWM_REPORT(kUnit, "Set trustRate is not in the correct range.");
        return SOUNDSEAL_BAD_CONFIG;
    }
    trustRate_ = v;
    return SOUNDSEAL_OK;
}

uint32_t InterConfig::SetFrequencyDomain(double v)
{
    if (!Within(v, kFrequencyDomainMin, kFrequencyDomainMax)) {
        AWM_REPORT(kUnit, "Set FrequencyDomain is not in the correct range.");
        return SOUNDSEAL_BAD_CONFIG;
    }
    frequencyDomain_ = v;
    return SOUNDSEAL_OK;
}

Config *CreateConfig()
{
    try {
        return new (std::nothrow) InterConfig();
    } catch (const std::bad_alloc &) {
        // The set of sample rates could not be allocated.
        return nullptr;
    }
}

void DeleteConfig(Config *config)
{
    delete config;
}

}  // namespace AWM

// Sample-rate, frame-length and sample-format tables of the PCM device layer. The three rate
// tables differ on purpose: the rate index knows 22050 Hz, the device-open rule does not, and
// AudGetSampleRate maps only five rates.
#include <atomic>

#include "aud_pcm_dev.h"

namespace {

const uint32_t kFormatSize[] = {2, 4, 1, 4, 3, 2, 4, 3, 4, 4, 4};
const uint32_t kRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
const uint32_t kFrameLenMs[] = {8, 10, 60};
const uint32_t kRateIdxNone = 8;

std::atomic<uint32_t> g_frameLenMs{8};
std::atomic<uint32_t> g_monoSampleNum[8] = {{64}, {128}, {176}, {256}, {441}, {384}, {768}, {1536}};

uint32_t RateIndex(uint32_t rate)
{
    for (uint32_t i = 0; i < kRateIdxNone; ++i) {
        if (kRates[i] == rate) {
            return i;
        }
    }
    return kRateIdxNone;
}

}  // namespace

uint32_t AudGetFormatSize(uint32_t format)
{
    return (format < sizeof(kFormatSize) / sizeof(kFormatSize[0])) ? kFormatSize[format] : 0u;
}

uint32_t AudioGetSampleRateByIdx(uint32_t index)
{
    return (index < kRateIdxNone) ? kRates[index] : 0u;
}

uint32_t AudGetSampleRateValByEnum(uint32_t index)
{
    return AudioGetSampleRateByIdx(index);
}

uint32_t AudioGetIdxBySampleRate(uint32_t rate)
{
    return RateIndex(rate);
}

uint32_t AudGetSampleRateIdx(uint32_t rate)
{
    return RateIndex(rate);
}

uint32_t AudGetSampleRate(uint32_t rate)
{
    switch (rate) {
        case 8000:
        case 16000:
        case 32000:
        case 44100:
        case 48000:
            return RateIndex(rate);
        default:
            return kRateIdxNone;
    }
}

bool AudIsPcmDevRate(uint32_t rate)
{
    return rate != 22050 && RateIndex(rate) != kRateIdxNone;
}

uint32_t AudioGetFrameLenMsByIdx(uint32_t index)
{
    return (index < 3) ? kFrameLenMs[index] : 0u;
}

uint32_t AudGetMonoSampleNum(uint32_t rate)
{
    uint32_t i = RateIndex(rate);
    return (i < kRateIdxNone) ? g_monoSampleNum[i].load() : 0u;
}

void AudUpdateSampleNum(int32_t ms)
{
    if (ms < 0) {
        return;
    }
    g_frameLenMs.store(static_cast<uint32_t>(ms));
    for (uint32_t i = 0; i < kRateIdxNone; ++i) {
        // The 44.1 kHz path always moves 10 ms blocks.
        g_monoSampleNum[i].store(kRates[i] == 44100 ? 441u
                                                    : static_cast<uint32_t>(static_cast<uint64_t>(ms) * kRates[i] / 1000u));
    }
}

bool AudPcmCaptureFrameFits(const AudPcmCfg *cfg, uint32_t frameMs)
{
    if (cfg == nullptr) {
        return false;
    }
    uint64_t samples = (cfg->rate == 44100) ? 441u : static_cast<uint64_t>(frameMs) * cfg->rate / 1000u;
    uint64_t bytes = samples * AudGetFormatSize(cfg->format) * cfg->channels;
    return samples <= AUD_PCM_CAPTURE_MAX_SAMPLES && bytes <= AUD_PCM_CAPTURE_BUFFER_BYTES;
}

uint32_t AudGetFrameLen(void)
{
    return g_frameLenMs.load();
}

uint32_t AudGetSampleSize(uint32_t index)
{
    static const uint32_t kSizes[] = {2, 4, 2, 0};
    return (index < 4) ? kSizes[index] : 2u;
}

uint32_t AudioCalcSampleNumPerSecond(uint32_t rateIndex, uint32_t channels)
{
    if (rateIndex >= kRateIdxNone || channels < 1 || channels > 6) {
        return 0;
    }
    return channels * kRates[rateIndex];
}

uint32_t AudioCalcSampleNum(uint32_t rateIndex, uint32_t channels, uint32_t frameIndex)
{
    if (frameIndex > 2) {
        return 0;
    }
    return AudioCalcSampleNumPerSecond(rateIndex, channels) * kFrameLenMs[frameIndex] / 1000u;
}

const char *AudGetPcmDirectName(uint32_t direction)
{
    static const char *const kNames[] = {"pcm_in", "pcm_out", "pcm_stream_capture", "pcm_source_play"};
    return (direction >= 1 && direction <= 4) ? kNames[direction - 1] : "unknown";
}

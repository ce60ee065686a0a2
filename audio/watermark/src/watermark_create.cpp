// Creation of a watermark from a message of 1 to 24 bits under a configuration.
#include <cstddef>
#include <new>

#include "awm_log.h"
#include "soundseal_awm.h"
#include "vector_util.h"
#include "wm_gen.h"
#include "wm_mark.h"

namespace AWM {

namespace {

constexpr const char *kUnit = "watermark";
constexpr std::size_t kMaxMessageBits = 24;
constexpr int kCheckBits = 8;
constexpr uint8_t kCheckPolynomial = 0x07;

// CRC-8 (polynomial 0x07, initial 0, no reflection, no final XOR) over one byte per bit.
uint8_t MessageCheck(const std::vector<int32_t> &messages)
{
    uint8_t reg = 0;
    for (int32_t bit : messages) {
        reg = static_cast<uint8_t>(reg ^ static_cast<uint8_t>(bit));
        for (int i = 0; i < 8; ++i) {
            const bool top = (reg & 0x80u) != 0;
            reg = static_cast<uint8_t>(reg << 1);
            if (top) {
                reg = static_cast<uint8_t>(reg ^ kCheckPolynomial);
            }
        }
    }
    return reg;
}

}  // namespace

// The message bits and their check byte (least significant bit first) as +1 / -1.
uint32_t BuildPolarSequence(const std::vector<int32_t> &messages, std::vector<float> *polar)
{
    const uint8_t check = MessageCheck(messages);
    try {
        polar->clear();
        polar->reserve(messages.size() + kCheckBits);
    } catch (const std::bad_alloc &) {
        return SOUNDSEAL_NO_BUFFER;
    }
    for (int32_t bit : messages) {
        polar->push_back(bit == 1 ? 1.0f : -1.0f);
    }
    for (int i = 0; i < kCheckBits; ++i) {
        polar->push_back(((check >> i) & 1u) != 0 ? 1.0f : -1.0f);
    }
    return SOUNDSEAL_OK;
}

WaterMark::~WaterMark() = default;

Mark::~Mark() = default;

bool EmbedWork::Prepare(int32_t n, int32_t l)
{
    if (n == frameLength && l == blockLength) {
        return true;
    }
    const std::size_t bins = static_cast<std::size_t>(n) / 2 + 1;
    try {
        frame.assign(static_cast<std::size_t>(n), 0.0f);
        spectrum.assign(2 * static_cast<std::size_t>(n), 0.0f);
        newSpectrum.assign(2 * static_cast<std::size_t>(n), 0.0f);
        diffResult.assign(static_cast<std::size_t>(n), 0.0f);
        magnitudes.assign(bins, 0.0f);
        modulated.assign(bins, 0.0f);
        audioClips.assign(static_cast<std::size_t>(l), 0.0f);
        differenceClips.assign(static_cast<std::size_t>(l), 0.0f);
    } catch (const std::bad_alloc &) {
        frameLength = 0;
        blockLength = 0;
        return false;
    }
    frameLength = n;
    blockLength = l;
    return true;
}

WaterMark *CreateEmbedWatermark(uint32_t *rv, const std::vector<int32_t> &messages, Config *config)
{
    if (rv == nullptr) {
        AWM_REPORT(kUnit, "rv is nullptr!");
        return nullptr;
    }
    if (messages.empty() || messages.size() > kMaxMessageBits) {
        AWM_REPORT(kUnit, "watermark messages size less than 1 or more than 24! messages.size is %d",
                   static_cast<int>(messages.size()));
        *rv = SOUNDSEAL_BAD_ARGUMENT;
        return nullptr;
    }
    const InterConfig *settings = dynamic_cast<const InterConfig *>(config);
    if (settings == nullptr) {
        AWM_REPORT(kUnit, "config is nullptr!");
        *rv = SOUNDSEAL_BAD_CONFIG;
        return nullptr;
    }
    for (int32_t bit : messages) {
        if (bit != 0 && bit != 1) {
            AWM_REPORT(kUnit, "watermark messages value not equal to 0 or 1!");
            *rv = SOUNDSEAL_BAD_ARGUMENT;
            return nullptr;
        }
    }
    *rv = SOUNDSEAL_OK;

    std::vector<float> polar;
    uint32_t code = BuildPolarSequence(messages, &polar);
    if (code != SOUNDSEAL_OK) {
        *rv = code;
        return nullptr;
    }
    if (settings->GetLengy() == 0) {
        *rv = SOUNDSEAL_BAD_CONFIG;
        return nullptr;
    }

    const int32_t n = static_cast<int32_t>(polar.size());
    const int32_t frameLength = settings->GetExtendLengy();
    Mark *mark = new (std::nothrow) Mark();
    bool sized = mark != nullptr;
    if (sized) {
        try {
            const std::size_t segments = static_cast<std::size_t>(n) + 1;
            mark->segmentStart.assign(segments, 0.0f);
            mark->segmentBins.assign(segments, 0.0f);
            mark->segmentPositives.assign(segments, 0.0f);
            mark->segmentNegatives.assign(segments, 0.0f);
            mark->binChips.assign(static_cast<std::size_t>(frameLength) / 2 + 1, 0.0f);
        } catch (const std::bad_alloc &) {
            sized = false;
        }
    }
    if (!sized) {
        delete mark;
        AWM_REPORT(kUnit, "create mark is nullptr!");
        *rv = SOUNDSEAL_NO_MEMORY;
        return nullptr;
    }
    mark->polarCount = n;

    std::vector<float> chips;
    code = BuildChipSequence(polar, settings->GetLengthTpl(), settings->GetLengthPN(), settings->GetMarkSeed(), &chips);
    if (code == SOUNDSEAL_OK) {
        code = MapBand(mark, chips, settings->GetLengthPN(), frameLength, settings->GetXZ(),
                       settings->GetFrequencyDomain());
    }
    if (code == SOUNDSEAL_OK) {
        code = CreatePreAudio(mark, settings->GetLengy(), settings->GetPreAudioCount());
    }
    if (code == SOUNDSEAL_OK && !mark->work.Prepare(frameLength, settings->GetLengy())) {
        AWM_REPORT(kUnit, "create mark is nullptr!");
        code = SOUNDSEAL_NO_MEMORY;
    }
    if (code != SOUNDSEAL_OK) {
        delete mark;
        *rv = code;
        return nullptr;
    }
    return mark;
}

void DeleteEmbedWatermark(WaterMark *watermark)
{
    delete watermark;
}

}  // namespace AWM

// Embedding one block: pre-emphasis, the frame behind the history, the spectral modulation
// through the registered transform pair, de-emphasis and the 16-bit samples.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "awm_log.h"
#include "cfft.h"
#include "soundseal_awm.h"
#include "wm_mark.h"

namespace AWM {

namespace {

// Tag handed to AWM_REPORT with each message from here.
constexpr const char *kUnit = "watermark";
constexpr int32_t kMaxLengy = 107374182;
constexpr double kEmphasis = 0.97;
constexpr float kSampleScale = 1.0f / 32768.0f;  // 2^-15
// Chips are floats, and the float next to 1.0 differs from it by about 6e-8, so this tolerance
// accepts exactly 1.0 and nothing else.
constexpr double kChipTolerance = 2.220446e-16;
// Added to the new magnitude of +1 bins under both rules, and not to -1 bins.
constexpr double kRaise = 0.0001;
// Stands in for a result that is zero or negative. A negative magnitude would turn the bin's phase
// round when SpectralStep scales by it.
constexpr float kFloor = 1e-5f;
constexpr double kSilent = 1e-9;

// Raises the magnitudes of the segment's +1 bins and lowers its -1 bins. Means of a side with no
// bins are undefined (NaN): every comparison with them is false, which takes the second rule.
void ModulateSegment(const Mark &mark, size_t i, float s, const std::vector<float> &m, std::vector<float> *out)
{
    const int64_t first = static_cast<int64_t>(mark.segmentStart[i]);
    const int64_t count = static_cast<int64_t>(mark.segmentBins[i]);
    // A segment that MapBand gave no bins has a count of zero. Its part of the output then keeps
    // the plain magnitudes copied in by SpectralStep.
    if (count <= 0 || first < 0 || first + count > static_cast<int64_t>(m.size())) {
        return;
    }
    const size_t j0 = static_cast<size_t>(first);
    const size_t j1 = j0 + static_cast<size_t>(count);
    auto positive = [&](size_t j) {
        return std::fabs(static_cast<double>(mark.binChips[j]) - 1.0) <= kChipTolerance;
    };
    float sumPos = 0.0f;
    float sumNeg = 0.0f;
    for (size_t j = j0; j < j1; ++j) {
        if (positive(j)) {
            sumPos += m[j];
        } else {
            sumNeg += m[j];
        }
    }
    const float meanPos = sumPos / mark.segmentPositives[i];
    const float meanNeg = sumNeg / mark.segmentNegatives[i];
    const float meanAll = (sumPos + sumNeg) / mark.segmentBins[i];
    std::vector<float> &mod = *out;
    // First rule: shift both sides to the common mean, then scale them apart. With s = 0.5, +1
    // bins {1, 3} and -1 bins {4, 8}, the means are 2, 6 and 4 overall. The +1 bins become 4.5 and
    // 7.5 (plus kRaise), the -1 bins 1 and 3. A segment without -1 bins also lands here, as its
    // two means are equal, and its NaN meanNeg is not read.
    if (meanAll >= meanPos) {
        for (size_t j = j0; j < j1; ++j) {
            float v;
            if (positive(j)) {
                v = (1.0f + s) * (m[j] + (meanAll - meanPos));
                v = static_cast<float>(static_cast<double>(v) + kRaise);
            } else {
                v = (1.0f - s) * (m[j] + (meanAll - meanNeg));
            }
            mod[j] = v <= 0.0f ? kFloor : v;
        }
        return;
    }
    // Second rule: the +1 side is already louder, so there is no shift. With s = 0.5, +1 bins {6,
    // 10} and -1 bins {2, 6}, the means are 8, 4 and 6 overall. Bins below their side's mean are
    // just scaled (6 to 9, 2 to 1). The others move by s times their value re-centred on meanAll
    // (10 to 14, 6 to 2).
    for (size_t j = j0; j < j1; ++j) {
        float v;
        if (positive(j)) {
            v = m[j] >= meanPos ? m[j] + s * (meanAll + m[j] - meanPos) : (1.0f + s) * m[j];
            mod[j] = static_cast<float>(static_cast<double>(v) + kRaise);
        } else {
            v = m[j] >= meanNeg ? m[j] - s * (meanAll + m[j] - meanNeg) : (1.0f - s) * m[j];
            mod[j] = v > 0.0f ? v : kFloor;
        }
    }
}

// Forward transform, modulation, inverse transform into work.diffResult. False: no frame.
bool SpectralStep(const Mark &mark, int32_t n, float delta, float deltaTpl, EmbedWork &work)
{
    const FftMethods &fft = RegisteredFft();
    std::fill(work.spectrum.begin(), work.spectrum.end(), 0.0f);
    fft.forward(work.frame.data(), work.spectrum.data(), fft.context, fft.userData);

    // Bins 0 to N / 2 describe a real signal completely; N = 9600 gives 4801. The upper half of
    // newSpectrum stays zero.
    const size_t bins = static_cast<size_t>(n) / 2 + 1;
    const std::vector<float> &in = work.spectrum;
    for (size_t k = 0; k < bins; ++k) {
        const float re = in[2 * k];
        const float im = in[2 * k + 1];
        work.magnitudes[k] = std::sqrt(re * re + im * im);
    }

    const size_t segments = static_cast<size_t>(mark.polarCount) + 1;
    // The tables were sized for the frame in use at creation. A config whose frame has another
    // length gives another bin count and is refused here, before any table is indexed.
    if (mark.segmentStart.size() != segments || mark.segmentBins.size() != segments ||
        mark.segmentPositives.size() != segments || mark.segmentNegatives.size() != segments ||
        mark.binChips.size() != bins) {
        return false;
    }

    // Starting from a copy leaves bins outside every segment at their own magnitude.
    work.modulated = work.magnitudes;
    for (size_t i = 0; i < segments; ++i) {
        // The last slot takes the template strength: the template chips end the chip sequence, and
        // MapBand fills the slots in rising bin order.
        const float s = i == static_cast<size_t>(mark.polarCount) ? deltaTpl : delta;
        ModulateSegment(mark, i, s, work.magnitudes, &work.modulated);
    }

    std::fill(work.newSpectrum.begin(), work.newSpectrum.end(), 0.0f);
    for (size_t k = 0; k < bins; ++k) {
        const float m = work.magnitudes[k];
        // Near-silent bins are dropped: their phase is noise.
        if (static_cast<double>(m) > kSilent) {
            // Scaling both parts by the same ratio changes the magnitude and keeps the phase.
            work.newSpectrum[2 * k] = in[2 * k] * work.modulated[k] / m;
            work.newSpectrum[2 * k + 1] = in[2 * k + 1] * work.modulated[k] / m;
        }
    }

    std::fill(work.diffResult.begin(), work.diffResult.end(), 0.0f);
    fft.inverse(work.newSpectrum.data(), work.diffResult.data(), fft.context, fft.userData);
    return true;
}

}  // namespace

int16_t ToSample(float z)
{
    // Full scale would be 32768, which int16_t cannot hold, whereas -1.0 maps to -32768 exactly.
    if (z >= 1.0f) {
        return 32767;
    }
    if (z <= -1.0f) {
        return -32768;
    }
    // A NaN (only from a transform routine that breaks its contract) has no sample value.
    if (std::isnan(z)) {
        return 0;
    }
    // In range by now: 0.5 gives 16384, and the largest float below 1.0 gives 32767.998, cut to
    // 32767.
    return static_cast<int16_t>(z * 32768.0f);
}

// Rewrites the l samples at audio in place. Blocks of a stream must come in order through the same
// mark, since the filter memory and history carry over, and calls on one mark must not overlap
// because they share its work buffers.
uint32_t Embed(const WaterMark *watermark, int16_t *audio, Config *config)
{
    // The watermark is the caller's read-only handle, but its history advances with every block.
    Mark *mark = dynamic_cast<Mark *>(const_cast<WaterMark *>(watermark));
    // A cast of null yields null, so the check below covers both null arguments and objects of
    // another type.
    const InterConfig *settings = dynamic_cast<const InterConfig *>(config);
    if (mark == nullptr || audio == nullptr || settings == nullptr) {
        AWM_REPORT(kUnit, "watermark or audio fragment or config is nullptr!");
        return SOUNDSEAL_BAD_ARGUMENT;
    }
    const int32_t c = settings->GetPreAudioCount();
    const int32_t l = settings->GetLengy();
    const int32_t n = settings->GetExtendLengy();
    const float delta = static_cast<float>(settings->GetDelta());
    const float deltaTpl = static_cast<float>(settings->GetDeltaTpl());
    const float lastInput = mark->lastInput;
    const float lastOutput = mark->lastOutput;

    // A config holds lengy 0 until it is set; the code below reads y[0] and x[len - 1], so an
    // empty block cannot go on.
    if (l == 0 || l > kMaxLengy) {
        AWM_REPORT(kUnit, "lengy integer overflow!");
        return SOUNDSEAL_LENGTH_OVERFLOW;
    }
    // Without a transform the frame would come back as zeros: the block is passed unchanged.
    const FftMethods &fft = RegisteredFft();
    if (fft.forward == nullptr || fft.inverse == nullptr) {
        AWM_REPORT(kUnit, "fft method is not registered!");
        return SOUNDSEAL_BAD_ARGUMENT;
    }
    if (mark->preAudio_.empty()) {
        return SOUNDSEAL_NO_MEMORY;
    }
    // The history and the block must fit the mark's history buffer and the frame exactly.
    const int64_t history = static_cast<int64_t>(l) * c;
    if (history != mark->preAudioLength || static_cast<int64_t>(mark->preAudio_.size()) != history) {
        AWM_REPORT(kUnit, "preAudio length %d does not match lengy %d x preAudioCount %d!", mark->preAudioLength, l, c);
        return SOUNDSEAL_BAD_CONFIG;
    }
    if (static_cast<int64_t>(n) < history + l) {
        AWM_REPORT(kUnit, "extendLengy %d less than the history and the block!", n);
        return SOUNDSEAL_BAD_CONFIG;
    }

    EmbedWork &work = mark->work;
    if (!work.Prepare(n, l)) {
        AWM_REPORT(kUnit, "malloc audioClips is nullptr!");
        return SOUNDSEAL_NO_MEMORY;
    }
    const size_t len = static_cast<size_t>(l);
    std::vector<float> &x = work.audioClips;
    std::vector<float> &y = work.differenceClips;
    for (size_t i = 0; i < len; ++i) {
        // A 16-bit value times 2^-15 is exact in a float: 16384 becomes 0.5.
        x[i] = static_cast<float>(static_cast<double>(audio[i]) * kSampleScale);
    }
    // The first sample is filtered against the last input of the previous block, so the
    // pre-emphasis runs on across the block boundary.
    y[0] = static_cast<float>(static_cast<double>(x[0]) - kEmphasis * static_cast<double>(lastInput));
    for (size_t i = 1; i < len; ++i) {
        y[i] = static_cast<float>(static_cast<double>(x[i]) - kEmphasis * static_cast<double>(x[i - 1]));
    }
    // Must be saved before x is reused for the output further down.
    mark->lastInput = x[len - 1];

    const size_t frameLen = static_cast<size_t>(n);
    const size_t historyLen = static_cast<size_t>(history);
    std::fill(work.frame.begin(), work.frame.end(), 0.0f);
    // Zeros, then history, then the new block at the very end. With n = 9600, l = 480 and c = 4,
    // the history fills 7200 to 9119 and the block 9120 to 9599.
    std::copy(mark->preAudio_.begin(), mark->preAudio_.end(), work.frame.begin() + (frameLen - historyLen - len));
    std::copy(y.begin(), y.end(), work.frame.begin() + (frameLen - len));

    if (!SpectralStep(*mark, n, delta, deltaTpl, work)) {
        AWM_REPORT(kUnit, "diffResult is empty!");
        return SOUNDSEAL_NO_FRAME;
    }

    // At least one block of history must remain after the shift, so c = 1 ends here with audio and
    // preAudio_ still unwritten.
    if (static_cast<int64_t>(c - 1) * l < 1) {
        AWM_REPORT(kUnit, "lengy less than countTotal!");
        return SOUNDSEAL_NO_FRAME;
    }
    const size_t kept = historyLen - len;
    if (historyLen > mark->preAudio_.size()) {
        AWM_REPORT(kUnit, "lengy less than countTotal after memmove_s!");
        return SOUNDSEAL_NO_FRAME;
    }
    // Drops the oldest block. The ranges overlap (480..1919 moves to 0..1439 when l = 480 and c =
    // 4), which memcpy does not allow.
    std::memmove(mark->preAudio_.data(), mark->preAudio_.data() + len, kept * sizeof(float));
    // The history takes the modulated block, not the input, so later frames see what was really
    // embedded, still before de-emphasis.
    std::copy(work.diffResult.end() - static_cast<std::ptrdiff_t>(len), work.diffResult.end(),
              mark->preAudio_.begin() + static_cast<std::ptrdiff_t>(kept));
    std::copy(work.diffResult.end() - static_cast<std::ptrdiff_t>(len), work.diffResult.end(), y.begin());

    // lastOutput is kept as a 16-bit sample value, unlike lastInput, and needs scaling first.
    const float p = lastOutput * kSampleScale;
    float z = static_cast<float>(static_cast<double>(y[0]) + kEmphasis * static_cast<double>(p));
    x[0] = z;
    audio[0] = ToSample(z);
    for (size_t i = 1; i < len; ++i) {
        // Undoes the pre-emphasis recursively. Inside a block it feeds back the unrounded z;
        // across blocks it starts from the clipped, truncated sample.
        z = static_cast<float>(static_cast<double>(y[i]) + kEmphasis * static_cast<double>(z));
        x[i] = z;
        audio[i] = ToSample(z);
    }
    mark->lastOutput = static_cast<float>(audio[len - 1]);
    return SOUNDSEAL_OK;
}

}  // namespace AWM

/*
 * Turns polar values and configuration numbers into the tables that embedding reads, and allocates
 * its zeroed history. BuildChipSequence puts the spread polar chips before the template chips.
 * MapBand then takes the band's edges from ComputeBandShape and each bin's chip number from
 * ChipOfBin, and groups neighbouring bins into segments. The chip order matters, because ChipGroup
 * tells message chips from template chips by position alone. The mark's tables must be sized
 * before MapBand runs.
 */
#include "wm_gen.h"

#include <cmath>
#include <new>

#include "awm_log.h"
#include "soundseal.h"
#include "vector_util.h"

namespace AWM {

namespace {

constexpr const char *kUnit = "wmGen";
constexpr double kChipTolerance = 2.220446e-16;

// The mapping cursor.
struct CoordinateParams {
    // Added to both band edges when the range of candidate bins is worked out.
    float offset = 1.0f;
    int32_t firstBin = 0;
    int32_t endBin = 0;  // first bin past the candidates
    int32_t segmentFirst = 0;
    int32_t bin = 0;
    bool taken = false;
    int32_t segment = 0;
    int32_t polarCount = 0;
    int32_t lengthPN = 0;
    int32_t chipCount = 0;
};

uint32_t BuildTemplate(uint32_t seed, int32_t length, std::vector<float> *out)
{
    const uint32_t rv = ShuffledBalanced(seed, length, out);
    if (rv == SOUNDSEAL_NO_BUFFER) {
        AWM_REPORT(kUnit, "Allocate new buffer for wmTemplate failed!");
    }
    return rv;
}

// The group of a chip: the polar value it spreads (1 .. n), or above n for the template.
float ChipGroup(double chip, int32_t lengthPN)
{
    // With lengthPN = 4 and two polar values, chips 1 to 4 give 1, chips 5 to 8 give 2, and chip 9
    // onwards gives 3 or more, which marks the template.
    return std::ceil(static_cast<float>(chip) / static_cast<float>(lengthPN));
}

}  // namespace

uint32_t BuildChipSequence(const std::vector<float> &polar, int32_t lengthTpl, int32_t lengthPN, uint32_t seed,
                           std::vector<float> *chips)
{
    const int32_t n = static_cast<int32_t>(polar.size());
    // Worked out in 64 bits, so large arguments cannot overflow before the checks below.
    const int64_t length = static_cast<int64_t>(lengthTpl) + static_cast<int64_t>(lengthPN) * n;
    const int64_t templateLength = length - static_cast<int64_t>(lengthPN) * n;
    if (lengthPN <= 0 || length <= 0 || n < 1 || templateLength < 1) {
        AWM_REPORT(kUnit, "createwatermark parameter error! polarNum is %d,lengthMs is %d,lengthTpl is %d,lengthPN is %d",
                   static_cast<int>(length), n, static_cast<int>(templateLength), lengthPN);
        return SOUNDSEAL_BAD_ARGUMENT;
    }
    std::vector<float> wmTemplate;
    std::vector<float> spread;
    uint32_t rv = BuildTemplate(seed, static_cast<int32_t>(templateLength), &wmTemplate);
    if (rv != SOUNDSEAL_OK) {
        return rv;
    }
    // The spreading uses the same seed as the template, so one seed fixes the whole sequence.
    rv = SpreadPolar(polar, lengthPN, seed, &spread);
    if (rv != SOUNDSEAL_OK) {
        return rv;
    }
    try {
        // Replaces whatever chips held. The polar chips must come first for ChipGroup's numbering
        // to hold; earlier failures return with chips untouched.
        chips->assign(spread.begin(), spread.end());
        chips->insert(chips->end(), wmTemplate.begin(), wmTemplate.end());
    } catch (const std::bad_alloc &) {
        AWM_REPORT(kUnit, "Allocate new buffer for Watermark failed!");
        return SOUNDSEAL_NO_BUFFER;
    }
    return SOUNDSEAL_OK;
}

// Spreads the band evenly on a logarithmic scale: each chip covers the same frequency ratio, and
// the upper edge is frequencyDomain times the lower. For N = 9600, xz = 0.1333 and 1.31 the centre
// is 1279.68 and the edges are about 1118.06 and 1464.66. At 1.0 the edges meet and no bin lies
// between them. chipCount must be above zero, as it divides.
BandShape ComputeBandShape(int32_t frameLength, double xz, double frequencyDomain, int32_t chipCount)
{
    BandShape shape{};
    shape.centre = static_cast<float>(static_cast<double>(frameLength) * xz);
    const float ratio = static_cast<float>(std::pow(frequencyDomain, 1.0 / chipCount));
    shape.params.lnStep = std::log(ratio);
    const float halfSpan = static_cast<float>(std::pow(static_cast<double>(ratio), chipCount / 2.0));
    shape.params.lowEdge = shape.centre / halfSpan;
    shape.params.highEdge = halfSpan * shape.centre;
    shape.params.frameLength = static_cast<float>(frameLength);
    return shape;
}

// Counts chip steps from the centre, then moves the origin to the low edge. With 160 chips, a bin
// exactly at the centre is 0 steps away and gets floor(80 + 0) + 1 = 81. Bin 0 gives minus
// infinity, which the caller has to reject.
double ChipOfBin(int32_t bin, const BandShape &shape, int32_t chipCount)
{
    const float quotient = static_cast<float>(bin) / shape.centre;
    const float steps = std::log(quotient) / shape.params.lnStep;
    return std::floor(chipCount / 2.0 + static_cast<double>(steps)) + 1.0;
}

// Walks the bins upwards once and closes a segment wherever the chip group changes. The counts are
// added to what the tables hold, so they must start at zero.
uint32_t MapBand(Mark *mark, const std::vector<float> &chips, int32_t lengthPN, int32_t frameLength, double xz,
                 double frequencyDomain)
{
    CoordinateParams cursor;
    cursor.polarCount = mark->polarCount;
    cursor.lengthPN = lengthPN;
    cursor.chipCount = static_cast<int32_t>(chips.size());
    const BandShape shape = ComputeBandShape(frameLength, xz, frequencyDomain, cursor.chipCount);
    const WmDataParams &band = shape.params;
    // A slightly wide range that inBand narrows: edges 1118.06 and 1464.66 give candidates 1118 to
    // 1465, of which 1119 to 1464 lie inside.
    cursor.firstBin = static_cast<int32_t>(std::floor(band.lowEdge + cursor.offset)) - 1;
    cursor.endBin = static_cast<int32_t>(std::ceil(band.highEdge + cursor.offset));
    // The tables hold bins 0 .. N / 2: a band reaching above half the frame is cut there.
    const int32_t lastBin = static_cast<int32_t>(mark->binChips.size()) - 1;
    const size_t segments = mark->segmentStart.size();

    auto inBand = [&](int32_t j) {
        const float bin = static_cast<float>(j);
        return j >= 0 && j <= lastBin && band.lowEdge < bin && bin < band.highEdge;
    };
    // A chip number that rounds outside the sequence right at a band edge has no chip: such a
    // bin is passed over.
    auto hasChip = [&](double chip) { return chip >= 1.0 && chip <= cursor.chipCount; };
    auto take = [&](int32_t j, double chip) {
        // Chip numbers start at 1, the vector at 0. hasChip must have accepted the number first.
        const float value = chips[static_cast<size_t>(chip) - 1];
        mark->binChips[static_cast<size_t>(j)] = value;
        const size_t k = static_cast<size_t>(cursor.segment);
        if (std::fabs(static_cast<double>(value) - 1.0) <= kChipTolerance) {
            mark->segmentPositives[k] += 1.0f;
        } else {
            mark->segmentNegatives[k] += 1.0f;
        }
        cursor.taken = true;
    };

    cursor.bin = cursor.firstBin;
    // The segment test keeps the writes inside the tables even when the band holds more runs than
    // there are slots.
    while (cursor.bin < cursor.endBin && static_cast<size_t>(cursor.segment) < segments) {
        const int32_t j0 = cursor.bin;
        const double c0 = inBand(j0) ? ChipOfBin(j0, shape, cursor.chipCount) : 0.0;
        if (!hasChip(c0)) {
            ++cursor.bin;
            continue;
        }
        cursor.segmentFirst = j0;
        cursor.taken = false;
        const float group0 = ChipGroup(c0, lengthPN);
        // Template chips span several groups of lengthPN but form one segment, so any group above
        // polarCount counts as the same.
        const bool isTemplate = group0 > static_cast<float>(cursor.polarCount);
        take(j0, c0);
        for (++cursor.bin; cursor.bin < cursor.endBin && cursor.bin <= lastBin; ++cursor.bin) {
            const double c = ChipOfBin(cursor.bin, shape, cursor.chipCount);
            if (!hasChip(c)) {
                break;
            }
            const float group = ChipGroup(c, lengthPN);
            const bool same = isTemplate ? group > static_cast<float>(cursor.polarCount) : group == group0;
            if (!same) {
                // The bin that ends the run is not consumed: cursor.bin still points at it, and
                // the outer loop opens the next segment there.
                break;
            }
            take(cursor.bin, c);
        }
        if (cursor.taken) {
            const size_t k = static_cast<size_t>(cursor.segment);
            mark->segmentStart[k] = static_cast<float>(cursor.segmentFirst);
            // Bins of one segment are consecutive, so the start and this count describe it fully
            // for ModulateSegment.
            mark->segmentBins[k] = mark->segmentPositives[k] + mark->segmentNegatives[k];
            ++cursor.segment;
        }
    }
    return SOUNDSEAL_OK;
}

uint32_t CreatePreAudio(Mark *mark, int32_t lengy, int32_t preAudioCount)
{
    const int64_t length = static_cast<int64_t>(lengy) * preAudioCount;
    // Zero or negative factors fail here too, and the upper limit is what the int32_t
    // preAudioLength can hold.
    if (length < 1 || length > INT32_MAX) {
        AWM_REPORT(kUnit, "CreatePreAudio integer overflow!");
        return SOUNDSEAL_LENGTH_OVERFLOW;
    }
    try {
        // Zeros make the first blocks of a stream see silence as their past.
        mark->preAudio_.assign(static_cast<size_t>(length), 0.0f);
    } catch (const std::bad_alloc &) {
        AWM_REPORT(kUnit, "malloc preAudio_ is nullptr!");
        return SOUNDSEAL_NO_MEMORY;
    }
    // Set once the buffer exists. Embed compares both with lengy x preAudioCount and refuses a
    // config that disagrees.
    mark->preAudioLength = static_cast<int32_t>(length);
    return SOUNDSEAL_OK;
}

}  // namespace AWM

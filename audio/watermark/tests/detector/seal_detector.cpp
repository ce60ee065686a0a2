#include "seal_detector.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace seal_detector {

namespace {

int ChipCount(const Settings &s)
{
    return s.lengthTpl + s.lengthPN * (s.messageBits + 8);
}

// The seeded shuffle: draw x, swap position i with i + x mod (m - i).
std::vector<int> Shuffled(uint32_t seed, int m)
{
    std::vector<int> order(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        order[static_cast<size_t>(i)] = i;
    }
    std::mt19937 draw(seed);
    for (int i = 0; i < m; ++i) {
        const unsigned step = static_cast<unsigned>(draw() % static_cast<uint32_t>(m - i));
        if (step != 0) {
            std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(i) + step]);
        }
    }
    return order;
}

// Half +1 (rounded down), then -1, in the shuffled order.
std::vector<int> ShuffledBalance(uint32_t seed, int m)
{
    std::vector<int> order = Shuffled(seed, m);
    std::vector<int> out(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        out[static_cast<size_t>(i)] = order[static_cast<size_t>(i)] < m / 2 ? 1 : -1;
    }
    return out;
}

std::array<uint8_t, 256> CrcTable()
{
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        unsigned r = static_cast<unsigned>(v);
        for (int b = 0; b < 8; ++b) {
            r = (r & 0x80u) ? ((r << 1) ^ 0x07u) : (r << 1);
        }
        t[static_cast<size_t>(v)] = static_cast<uint8_t>(r & 0xFFu);
    }
    return t;
}

std::vector<int> PolarValues(const std::vector<int> &message)
{
    std::vector<int> polar;
    for (int b : message) {
        polar.push_back(b ? 1 : -1);
    }
    const uint8_t check = CheckByte(message);
    for (int i = 0; i < 8; ++i) {
        polar.push_back((check >> i) & 1 ? 1 : -1);
    }
    return polar;
}

}  // namespace

uint8_t CheckByte(const std::vector<int> &message)
{
    static const std::array<uint8_t, 256> table = CrcTable();
    uint8_t crc = 0;
    for (int b : message) {
        crc = table[static_cast<uint8_t>(crc ^ static_cast<uint8_t>(b))];
    }
    return crc;
}

BandMap MapBand(const Settings &s)
{
    BandMap map;
    const int chips = ChipCount(s);
    const int n = s.messageBits + 8;
    map.polarCount = n;
    map.centre = static_cast<float>(s.frameLength * s.xz);
    const float rf = static_cast<float>(std::pow(s.frequencyDomain, 1.0 / chips));
    const float lnStep = std::log(rf);
    const float half = static_cast<float>(std::pow(static_cast<double>(rf), chips / 2.0));
    map.lowEdge = map.centre / half;
    map.highEdge = half * map.centre;
    map.chipOfBin.assign(static_cast<size_t>(s.frameLength / 2 + 1), 0);
    for (int j = 1; j <= s.frameLength / 2; ++j) {
        const float fj = static_cast<float>(j);
        if (!(map.lowEdge < fj && fj < map.highEdge)) {
            continue;
        }
        const float steps = std::log(fj / map.centre) / lnStep;
        const double chip = std::floor(chips / 2.0 + static_cast<double>(steps)) + 1.0;
        if (chip >= 1.0 && chip <= chips) {
            map.chipOfBin[static_cast<size_t>(j)] = static_cast<int>(chip);
        }
    }
    // Runs of bins of one polar value, and one of the template's chips.
    int openKey = -1;
    for (int j = 0; j <= s.frameLength / 2; ++j) {
        const int chip = map.chipOfBin[static_cast<size_t>(j)];
        if (chip == 0) {
            openKey = -1;
            continue;
        }
        int key = static_cast<int>(std::ceil(static_cast<float>(chip) / static_cast<float>(s.lengthPN)));
        if (key > n) {
            key = n + 1;
        }
        if (key != openKey) {
            Segment seg;
            seg.start = j;
            seg.isTemplate = key == n + 1;
            map.segments.push_back(seg);
            openKey = key;
        }
        ++map.segments.back().bins;
    }
    const std::vector<int> pairs = ShuffledBalance(s.seed, s.lengthPN / 2);
    for (int v : pairs) {
        map.pattern.push_back(v);
        map.pattern.push_back(v);
    }
    map.wmTemplate = ShuffledBalance(s.seed, s.lengthTpl);
    return map;
}

Tables ExpectedTables(const Settings &s, const std::vector<int> &message)
{
    const BandMap map = MapBand(s);
    const std::vector<int> polar = PolarValues(message);
    const int spread = s.lengthPN * map.polarCount;
    Tables t;
    t.binChips.assign(map.chipOfBin.size(), 0.0f);
    for (size_t j = 0; j < map.chipOfBin.size(); ++j) {
        const int c = map.chipOfBin[j];
        if (c == 0) {
            continue;
        }
        const int v = c <= spread ? polar[static_cast<size_t>((c - 1) / s.lengthPN)] *
                                        map.pattern[static_cast<size_t>((c - 1) % s.lengthPN)]
                                  : map.wmTemplate[static_cast<size_t>(c - 1 - spread)];
        t.binChips[j] = static_cast<float>(v);
    }
    t.segments = map.segments;
    for (Segment &seg : t.segments) {
        for (int j = seg.start; j < seg.start + seg.bins; ++j) {
            if (t.binChips[static_cast<size_t>(j)] > 0) {
                ++seg.positives;
            } else {
                ++seg.negatives;
            }
        }
    }
    return t;
}

Result Detect(const Settings &s, const int16_t *audio, size_t samples)
{
    Result result;
    const BandMap map = MapBand(s);
    const int n = map.polarCount;
    const int spread = s.lengthPN * n;
    const size_t frameLen = static_cast<size_t>(s.frameLength);
    const size_t window = static_cast<size_t>((s.historyBlocks + 1) * s.blockLength);
    const size_t block = static_cast<size_t>(s.blockLength);

    // The embedder works on the pre-emphasised signal.
    std::vector<float> e(samples);
    double previous = 0.0;
    for (size_t i = 0; i < samples; ++i) {
        const double x = audio[i] / 32768.0;
        e[i] = static_cast<float>(x - 0.97 * previous);
        previous = x;
    }

    std::vector<float> frame(frameLen, 0.0f);
    std::vector<fftwf_complex> bins(frameLen / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(s.frameLength, frame.data(), bins.data(), FFTW_ESTIMATE);
    // Polar value k reads +1 when its pattern's +1 chips stand out; the template's +1 chips
    // stand out whenever the seal is there.
    auto chipSign = [&](int c) {
        return c <= spread ? map.pattern[static_cast<size_t>((c - 1) % s.lengthPN)]
                           : map.wmTemplate[static_cast<size_t>(c - 1 - spread)];
    };
    std::vector<double> contrast(map.segments.size(), 0.0);
    size_t frames = 0;
    for (size_t end = window; end <= samples; end += block) {
        std::fill(frame.begin(), frame.end(), 0.0f);
        std::copy(e.begin() + static_cast<std::ptrdiff_t>(end - window), e.begin() + static_cast<std::ptrdiff_t>(end),
                  frame.end() - static_cast<std::ptrdiff_t>(window));
        fftwf_execute(plan);
        for (size_t k = 0; k < map.segments.size(); ++k) {
            const Segment &seg = map.segments[k];
            double up = 0, down = 0;
            int nUp = 0, nDown = 0;
            for (int j = seg.start; j < seg.start + seg.bins; ++j) {
                const double m = std::hypot(bins[static_cast<size_t>(j)][0], bins[static_cast<size_t>(j)][1]);
                if (chipSign(map.chipOfBin[static_cast<size_t>(j)]) > 0) {
                    up += m;
                    ++nUp;
                } else {
                    down += m;
                    ++nDown;
                }
            }
            if (nUp > 0 && nDown > 0 && up + down > 0) {
                const double a = up / nUp, b = down / nDown;
                contrast[k] += (a - b) / (a + b);
            }
        }
        ++frames;
    }
    fftwf_destroy_plan(plan);
    if (frames == 0) {
        return result;
    }

    std::vector<int> polar(static_cast<size_t>(n), 0);
    double weakest = 1e9;
    bool haveTemplate = false;
    for (size_t k = 0; k < map.segments.size(); ++k) {
        const Segment &seg = map.segments[k];
        const double score = contrast[k] / static_cast<double>(frames);
        if (seg.isTemplate) {
            result.templateScore = score;
            haveTemplate = true;
            continue;
        }
        const int group = (map.chipOfBin[static_cast<size_t>(seg.start)] - 1) / s.lengthPN;
        polar[static_cast<size_t>(group)] = score > 0 ? 1 : -1;
        weakest = std::min(weakest, std::fabs(score));
    }
    result.weakestPolarScore = weakest;
    for (int k = 0; k < s.messageBits; ++k) {
        result.bits.push_back(polar[static_cast<size_t>(k)] > 0 ? 1 : 0);
    }
    bool complete = haveTemplate;
    for (int v : polar) {
        complete = complete && v != 0;
    }
    const uint8_t check = CheckByte(result.bits);
    result.checkMatches = complete;
    for (int i = 0; i < 8 && complete; ++i) {
        const int expect = (check >> i) & 1 ? 1 : -1;
        result.checkMatches = result.checkMatches && polar[static_cast<size_t>(s.messageBits + i)] == expect;
    }
    // A seal is there when its template stands out and its check byte agrees.
    result.found = result.checkMatches && result.templateScore > kTemplateThreshold;
    return result;
}

}  // namespace seal_detector

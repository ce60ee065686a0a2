#include "aacld_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aacld_bits.h"
#include "aacld_huffman.h"

namespace aacld {
namespace {

const uint16_t kBands48k480[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                                 48,  52,  56,  64,  72,  80,  88,  96,  108, 120, 132, 144,
                                 156, 172, 188, 212, 240, 272, 304, 336, 368, 400, 432, 480};
const uint16_t kBands32k480[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,
                                 52,  56,  60,  64,  72,  80,  88,  96,  104, 112, 124, 136, 148,
                                 164, 180, 200, 224, 256, 288, 320, 352, 384, 416, 448, 480};
const uint16_t kBands48k512[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,
                                 52,  56,  60,  68,  76,  84,  92,  100, 112, 124, 136, 148, 164,
                                 184, 208, 236, 268, 300, 332, 364, 396, 428, 460, 512};
const uint16_t kBands32k512[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,
                                 52,  56,  64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176,
                                 192, 212, 236, 260, 288, 320, 352, 384, 416, 448, 480, 512};

constexpr int Count(size_t bytes)
{
    return static_cast<int>(bytes / sizeof(uint16_t)) - 1;
}

const BandTable kTables[] = {
    {48000, 480, Count(sizeof(kBands48k480)), kBands48k480},
    {32000, 480, Count(sizeof(kBands32k480)), kBands32k480},
    {48000, 512, Count(sizeof(kBands48k512)), kBands48k512},
    {32000, 512, Count(sizeof(kBands32k512)), kBands32k512},
};

constexpr int kTooMany = 1 << 24;
// The books tried for a band, from the cheapest kind of values up.
constexpr int kBooks[] = {1, 2, 5, 6, 7, 8, 11};
// The masking model: a band's energy spread over its neighbours, lowered by the masking offset,
// is the noise it can hide; a band wholly under its threshold is not coded.
constexpr float kSmr = 0.00001f;      // masking offset, 50 dB under the spread energy
constexpr float kSpreadUp = 0.05f;    // about -13 dB per band towards higher bands
constexpr float kSpreadDown = 0.01f;  // about -20 dB per band towards lower bands
constexpr float kQuietFloor = 40.0f;  // noise per coefficient that no listener hears
// How far (in scale-factor steps of 1.5 dB) a band's threshold may lift its noise above the
// frame's common noise level: the same noise everywhere leaves the least error for the bits,
// the masking lets a loud band carry a little more.
constexpr int kPsyGap = 4;

int MaxAbs(const int *q, int width)
{
    int m = 0;
    for (int i = 0; i < width; ++i) {
        m = std::max(m, std::abs(q[i]));
    }
    return m;
}

int EscBits(int v)
{
    if (v < 16) {
        return 0;
    }
    int n = 0;
    while ((v >> (n + 5)) != 0) {
        ++n;
    }
    return 2 * n + 5;
}

int SectionHeaderBits(int len)
{
    return 4 + 5 * (len / 31 + 1);
}

void PutEsc(BitWriter &w, int v)
{
    int n = 0;
    while ((v >> (n + 5)) != 0) {
        ++n;
    }
    for (int i = 0; i < n; ++i) {
        w.PutBit(1);
    }
    w.PutBit(0);
    w.Put(static_cast<uint32_t>(v - (1 << (n + 4))), n + 4);
}

void PutBand(BitWriter &w, const int *q, int width, const Codebook &b)
{
    for (int i = 0; i < width; i += b.dimension) {
        int v[4] = {0, 0, 0, 0};
        for (int j = 0; j < b.dimension; ++j) {
            const int a = b.isSigned ? q[i + j] : std::abs(q[i + j]);
            v[j] = b.number == kEscBook ? std::min(a, 16) : a;
        }
        const int idx = TupleIndex(b, v);
        w.Put(b.codes[idx], b.bits[idx]);
        if (!b.isSigned) {
            for (int j = 0; j < b.dimension; ++j) {
                if (q[i + j] != 0) {
                    w.PutBit(q[i + j] < 0 ? 1u : 0u);
                }
            }
        }
        if (b.number == kEscBook) {
            for (int j = 0; j < b.dimension; ++j) {
                if (std::abs(q[i + j]) >= 16) {
                    PutEsc(w, std::abs(q[i + j]));
                }
            }
        }
    }
}

// One channel's stream: global gain, long-block information, sections, scale factors, the
// three absent tools, spectral data.
void PutChannel(BitWriter &w, const ChannelFrame &f, const BandTable &t)
{
    int global = 100;
    for (int b = 0; b < f.maxSfb; ++b) {
        if (f.book[b] != 0) {
            global = f.sf[b];
            break;
        }
    }
    w.Put(static_cast<uint32_t>(global), 8);
    w.Put(0, 1);  // reserved
    w.Put(0, 2);  // only long blocks
    w.Put(0, 1);  // sine window
    w.Put(static_cast<uint32_t>(f.maxSfb), 6);
    w.Put(0, 1);  // no long-term prediction
    for (int b = 0; b < f.maxSfb;) {
        int e = b;
        while (e < f.maxSfb && f.book[e] == f.book[b]) {
            ++e;
        }
        w.Put(static_cast<uint32_t>(f.book[b]), 4);
        int len = e - b;
        while (len >= 31) {
            w.Put(31, 5);
            len -= 31;
        }
        w.Put(static_cast<uint32_t>(len), 5);
        b = e;
    }
    int last = global;
    for (int b = 0; b < f.maxSfb; ++b) {
        if (f.book[b] != 0) {
            const int d = f.sf[b] - last;
            w.Put(SfCode(d), SfBits(d));
            last = f.sf[b];
        }
    }
    w.Put(0, 3);  // no pulse data, no TNS, no gain control
    for (int b = 0; b < f.maxSfb; ++b) {
        if (f.book[b] != 0) {
            PutBand(w, f.q + t.offsets[b], t.offsets[b + 1] - t.offsets[b], Book(f.book[b]));
        }
    }
}

// Bits of bands [from, to) in one book, or a very large number when it cannot hold them.
int RunBits(const ChannelFrame &f, const BandTable &t, int from, int to, int book)
{
    int bits = 0;
    for (int b = from; b < to && bits < kTooMany; ++b) {
        bits += BandBits(f.q + t.offsets[b], t.offsets[b + 1] - t.offsets[b], book);
    }
    return bits;
}

// Neighbouring sections of coded bands are joined under one book wherever the section header
// saved outweighs the dearer code words.
void MergeSections(ChannelFrame &f, const BandTable &t)
{
    struct Section {
        int from, to, book, bits;
    };
    Section sections[kMaxBands];
    int count = 0;
    for (int b = 0; b < f.maxSfb;) {
        int e = b;
        while (e < f.maxSfb && f.book[e] == f.book[b]) {
            ++e;
        }
        sections[count++] = Section{b, e, f.book[b], f.book[b] == 0 ? 0 : RunBits(f, t, b, e, f.book[b])};
        b = e;
    }
    // Left to right: a section takes in its right neighbour while that pays, then moves on.
    for (int i = 0; i + 1 < count;) {
        const Section &a = sections[i];
        const Section &c = sections[i + 1];
        int bestGain = 0, bestBook = 0, bestBits = 0;
        if (a.book != 0 && c.book != 0) {
            const int apart = a.bits + c.bits + SectionHeaderBits(a.to - a.from) + SectionHeaderBits(c.to - c.from);
            for (int book : {std::max(a.book, c.book), kEscBook}) {
                const int joined = RunBits(f, t, a.from, c.to, book);
                const int gain = apart - joined - SectionHeaderBits(c.to - a.from);
                if (gain > bestGain) {
                    bestGain = gain, bestBook = book, bestBits = joined;
                }
            }
        }
        if (bestGain == 0) {
            ++i;
            continue;
        }
        sections[i] = Section{a.from, c.to, bestBook, bestBits};
        for (int j = i + 1; j + 1 < count; ++j) {
            sections[j] = sections[j + 1];
        }
        --count;
    }
    for (int i = 0; i < count; ++i) {
        for (int b = sections[i].from; b < sections[i].to; ++b) {
            f.book[b] = sections[i].book;
        }
    }
}

}  // namespace

const BandTable *BandsFor(uint32_t rate, uint32_t frameLen)
{
    for (const BandTable &t : kTables) {
        if (t.rate == rate && t.frameLen == frameLen) {
            return &t;
        }
    }
    return nullptr;
}

int BandBits(const int *q, int width, int book)
{
    const Codebook &b = Book(book);
    if (b.number == 0 || MaxAbs(q, width) > (b.number == kEscBook ? kMaxQuant : b.lav)) {
        return kTooMany;
    }
    int bits = 0;
    for (int i = 0; i < width; i += b.dimension) {
        int v[4] = {0, 0, 0, 0};
        for (int j = 0; j < b.dimension; ++j) {
            const int a = b.isSigned ? q[i + j] : std::abs(q[i + j]);
            v[j] = b.number == kEscBook ? std::min(a, 16) : a;
            if (!b.isSigned && a != 0) {
                ++bits;
            }
            bits += b.number == kEscBook ? EscBits(a) : 0;
        }
        bits += b.bits[TupleIndex(b, v)];
    }
    return bits;
}

bool Encoder::Init(const EncoderConfig &cfg)
{
    *this = Encoder();
    if (cfg.channels < 1 || cfg.channels > kMaxChannels || cfg.bitrate < 8000u * cfg.channels ||
        cfg.bitrate > 256000u * cfg.channels) {
        return false;
    }
    mdct_ = Mdct::For(cfg.frameLen);
    bands_ = BandsFor(cfg.rate, cfg.frameLen);
    if (mdct_ == nullptr || bands_ == nullptr) {
        return false;
    }
    cfg_ = cfg;
    frameBits_ = static_cast<uint32_t>(static_cast<uint64_t>(cfg.bitrate) * cfg.frameLen / cfg.rate);
    // One frame's worth at most: on a link of exactly the bit rate a frame then waits at most
    // one frame time more, and the decoder's buffer (6144 bits a channel) always holds it.
    reservoirMax_ = static_cast<int32_t>(std::min<uint32_t>(frameBits_, 6144u * cfg.channels - frameBits_));
    // The audio band coded grows with the bits a channel has.
    const uint32_t perChannel = cfg.bitrate / cfg.channels;
    const uint32_t cutoff = perChannel >= 128000   ? 20000
                            : perChannel >= 96000  ? 18000
                            : perChannel >= 64000  ? 15000
                            : perChannel >= 48000  ? 12000
                            : perChannel >= 32000  ? 9000
                                                   : 6000;
    const uint32_t line = std::min<uint32_t>(cfg.frameLen, cutoff * 2u * cfg.frameLen / cfg.rate);
    codedBands_ = 0;
    while (codedBands_ < bands_->bands && bands_->offsets[codedBands_ + 1] <= line) {
        ++codedBands_;
    }
    return true;
}

void Encoder::Analyse(const int16_t *pcm)
{
    const uint32_t n = cfg_.frameLen;
    for (uint32_t c = 0; c < cfg_.channels; ++c) {
        float *blk = block_[c];
        std::memmove(blk, blk + n, n * sizeof(float));
        for (uint32_t i = 0; i < n; ++i) {
            blk[n + i] = static_cast<float>(pcm[c * n + i]);
        }
        mdct_->Forward(blk, spec_[c]);
        for (uint32_t i = 0; i < n; ++i) {
            pow34_[c][i] = std::pow(std::fabs(spec_[c][i]), 0.75f);
        }
    }
}

// The scale factor each band should have so its quantisation noise sits at the masking
// threshold: band energies spread over their neighbours, lowered by the masking offset, never
// below the quiet floor. A band under its own threshold gets -1: it is not worth coding.
void Encoder::Masking(uint32_t ch, float *target) const
{
    const BandTable &t = *bands_;
    float energy[kMaxBands];
    float spread[kMaxBands];
    for (int b = 0; b < codedBands_; ++b) {
        float e = 0.0f;
        for (int i = t.offsets[b]; i < t.offsets[b + 1]; ++i) {
            e += spec_[ch][i] * spec_[ch][i];
        }
        energy[b] = e;
        spread[b] = e;
    }
    for (int b = 1; b < codedBands_; ++b) {
        spread[b] = std::max(spread[b], spread[b - 1] * kSpreadUp);
    }
    for (int b = codedBands_ - 2; b >= 0; --b) {
        spread[b] = std::max(spread[b], spread[b + 1] * kSpreadDown);
    }
    for (int b = 0; b < codedBands_; ++b) {
        const float width = static_cast<float>(t.offsets[b + 1] - t.offsets[b]);
        const float noise = std::max(spread[b] * kSmr, kQuietFloor * width);
        if (energy[b] <= noise) {
            target[b] = -1.0f;
            continue;
        }
        // A quantiser step of about sqrt(12 noise) at the band's values.
        target[b] = 100.0f + 2.0f * std::log2(6.75f * noise / width);
    }
}

// Quantises every channel at a noise level (as a scale factor); returns the frame's bits.
size_t Encoder::Quantise(const float *target, const int *floorSf, int level, ChannelFrame *frames) const
{
    const BandTable &t = *bands_;
    size_t bits = 4 + (cfg_.channels == 2 ? 1 : 0);
    for (uint32_t c = 0; c < cfg_.channels; ++c) {
        ChannelFrame &f = frames[c];
        const float *tg = target + c * kMaxBands;
        std::memset(f.q, 0, sizeof(f.q));
        f.maxSfb = 0;
        int prev = -1;
        int sfBits = 0;
        int spectral = 0;
        for (int b = 0; b < codedBands_; ++b) {
            f.book[b] = 0;
            f.sf[b] = 0;
            if (tg[b] < 0.0f) {
                continue;
            }
            // The band's noise is the frame's noise level, lifted towards its masking threshold by
            // at most the gap, and never so fine a step that its peak passes the largest value.
            int sf = std::max(std::min(static_cast<int>(std::lround(tg[b])), level + kPsyGap), level);
            sf = std::max(sf, floorSf[c * kMaxBands + b]);
            sf = std::min(255, std::max(0, sf));
            if (prev >= 0) {
                sf = std::min(prev + kSfMaxDiff, std::max(prev - kSfMaxDiff, sf));
            }
            // (|x| / step)^(3/4) from |x|^(3/4), taken once a frame.
            const float inv = std::exp2(-0.1875f * static_cast<float>(sf - 100));
            int *q = f.q + t.offsets[b];
            const int width = t.offsets[b + 1] - t.offsets[b];
            bool any = false;
            for (int i = 0; i < width; ++i) {
                const float x = spec_[c][t.offsets[b] + i];
                int v = static_cast<int>(pow34_[c][t.offsets[b] + i] * inv + 0.4054f);
                v = std::min(v, kMaxQuant);
                q[i] = x < 0.0f ? -v : v;
                any = any || v != 0;
            }
            if (!any) {
                continue;
            }
            // The books that hold the band's largest value, the two smallest kinds of them: a
            // book for larger values is never the cheaper one by much.
            const int top = MaxAbs(q, width);
            int best = kTooMany;
            int tried = 0;
            for (int book : kBooks) {
                if ((book != kEscBook && Book(book).lav < top) || tried == 4) {
                    continue;
                }
                ++tried;
                const int n = BandBits(q, width, book);
                if (n < best) {
                    best = n;
                    f.book[b] = book;
                }
            }
            f.sf[b] = sf;
            sfBits += prev >= 0 ? SfBits(sf - prev) : SfBits(0);
            prev = sf;
            spectral += best;
            f.maxSfb = b + 1;
        }
        int sections = 0;
        for (int b = 0; b < f.maxSfb;) {
            int e = b;
            while (e < f.maxSfb && f.book[e] == f.book[b]) {
                ++e;
            }
            sections += SectionHeaderBits(e - b);
            b = e;
        }
        bits += 8 + 11 + 3 + static_cast<size_t>(sections + sfBits + spectral);
    }
    return bits;
}

size_t Encoder::EncodeFrame(const int16_t *pcm, uint8_t *out, size_t room)
{
    if (mdct_ == nullptr || pcm == nullptr || out == nullptr) {
        return 0;
    }
    Analyse(pcm);
    float target[kMaxChannels * kMaxBands];
    int floorSf[kMaxChannels * kMaxBands];
    for (uint32_t c = 0; c < cfg_.channels; ++c) {
        Masking(c, target + c * kMaxBands);
        for (int b = 0; b < codedBands_; ++b) {
            float peak = 0.0f;
            for (int i = bands_->offsets[b]; i < bands_->offsets[b + 1]; ++i) {
                peak = std::max(peak, std::fabs(spec_[c][i]));
            }
            // peak / 2^((sf - 100) / 4) below 8191^(4/3), with a little room for the rounding.
            floorSf[c * kMaxBands + b] =
                peak > 0.0f ? static_cast<int>(std::ceil(100.0f + 4.0f * (std::log2(peak) - 17.34f))) : 0;
        }
    }
    const size_t roomBits = room * 8;
    const size_t avail = std::min<size_t>(roomBits, frameBits_ + static_cast<size_t>(reservoir_));
    ChannelFrame frames[kMaxChannels];
    // The lowest noise level that fits: the same noise in every band above its threshold is
    // what leaves the least error for the bits, and bits fall as the level rises, down to
    // nothing at the top.
    int lo = 0;
    int hi = 255;
    ChannelFrame fit[kMaxChannels];
    int fitLevel = -1;
    size_t fitBits = 0;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const size_t n = Quantise(target, floorSf, mid, frames);
        if (n <= avail) {
            hi = mid;
            fitLevel = mid;
            fitBits = n;
            std::memcpy(fit, frames, sizeof(ChannelFrame) * cfg_.channels);
        } else {
            lo = mid + 1;
        }
    }
    size_t bits;
    if (fitLevel == lo) {
        bits = fitBits;
        std::memcpy(frames, fit, sizeof(ChannelFrame) * cfg_.channels);
    } else {
        bits = Quantise(target, floorSf, lo, frames);
    }
    if (bits > roomBits) {
        return 0;
    }
    for (uint32_t c = 0; c < cfg_.channels; ++c) {
        MergeSections(frames[c], *bands_);
    }
    const size_t written = Write(frames, out, room);
    if (written == 0) {
        return 0;
    }
    std::memcpy(last_, frames, sizeof(ChannelFrame) * cfg_.channels);
    reservoir_ = std::min<int32_t>(reservoirMax_, reservoir_ + static_cast<int32_t>(frameBits_) -
                                                      static_cast<int32_t>(written));
    reservoir_ = std::max<int32_t>(reservoir_, 0);
    return (written + 7) / 8;
}

size_t Encoder::Write(const ChannelFrame *frames, uint8_t *out, size_t room) const
{
    BitWriter w(out, room);
    w.Put(0, 4);  // element instance tag
    if (cfg_.channels == 2) {
        w.Put(0, 1);  // each channel with its own window information
    }
    for (uint32_t c = 0; c < cfg_.channels; ++c) {
        PutChannel(w, frames[c], *bands_);
    }
    const size_t bits = w.bits();
    w.Align();
    return w.overflow() ? 0 : bits;
}

}  // namespace aacld

// The room device's audio receiver and the tone analysis (room_peer_audio_rx.h).
#include "room_peer_audio_rx.h"

#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace roompeer {
namespace {

constexpr int kOpusRate = 48000;
constexpr int kG711Rate = 8000;
constexpr int kMaxOpusFrame = 5760;  // 120 ms at 48 kHz, the longest Opus packet
constexpr double kPi = 3.14159265358979323846;
// Samples kept for the analysis: ten minutes at 48 kHz; later ones are counted, not kept.
constexpr size_t kMaxKeptSamples = size_t(48000) * 600u;

// The Hann window of a block and the cosine and sine at w of each of its samples' places, worked
// out once for every block measured at that frequency: the frequency search measures some fifty
// blocks at each of some three hundred frequencies, and each sample's own trigonometry made that
// search most of a test's time in a sanitizer build. The figures are the very ones each sample's
// std::cos and std::sin gave, so every sum below comes out as it did.
struct Basis {
    std::vector<double> win;
    std::vector<double> cos;
    std::vector<double> sin;
};

void MakeBasis(size_t n, double w, Basis &b)
{
    if (b.win.size() != n) {
        b.win.resize(n);
        for (size_t i = 0; i < n; ++i) {
            b.win[i] = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
        }
    }
    b.cos.resize(n);
    b.sin.resize(n);
    for (size_t i = 0; i < n; ++i) {
        b.cos[i] = std::cos(w * double(i));
        b.sin[i] = std::sin(w * double(i));
    }
}

// Sums of a Hann-windowed block at the basis's frequency: its power there.
double BlockPower(const int16_t *x, const Basis &b)
{
    const size_t n = b.win.size();
    const double *wins = b.win.data();
    const double *cosines = b.cos.data();
    const double *sines = b.sin.data();
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        const double win = wins[i];
        re += win * x[i] * cosines[i];
        im -= win * x[i] * sines[i];
    }
    return re * re + im * im;
}

// The block's least-squares fit a cos + b sin + c at the basis's frequency: the fit's energy
// (without the offset) and what is left.
void BlockFit(const int16_t *x, const Basis &b, double *signal, double *residual)
{
    const size_t n = b.cos.size();
    // Normal equations of the three basis functions.
    double m[3][3] = {}, v[3] = {};
    for (size_t i = 0; i < n; ++i) {
        const double f[3] = {b.cos[i], b.sin[i], 1.0};
        for (int r = 0; r < 3; ++r) {
            v[r] += f[r] * x[i];
            for (int c = 0; c < 3; ++c) {
                m[r][c] += f[r] * f[c];
            }
        }
    }
    // Gauss-Jordan on the 3x3 system.
    double a[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            a[r][c] = m[r][c];
        }
        a[r][3] = v[r];
    }
    for (int p = 0; p < 3; ++p) {
        int best = p;
        for (int r = p + 1; r < 3; ++r) {
            if (std::fabs(a[r][p]) > std::fabs(a[best][p])) {
                best = r;
            }
        }
        std::swap(a[p], a[best]);
        if (std::fabs(a[p][p]) < 1e-12) {
            *signal = 0;
            *residual = 0;
            return;
        }
        for (int r = 0; r < 3; ++r) {
            if (r != p) {
                const double k = a[r][p] / a[p][p];
                for (int c = p; c < 4; ++c) {
                    a[r][c] -= k * a[p][c];
                }
            }
        }
    }
    const double ca = a[0][3] / a[0][0], cb = a[1][3] / a[1][1], cc = a[2][3] / a[2][2];
    double s = 0, e = 0;
    for (size_t i = 0; i < n; ++i) {
        const double tone = ca * b.cos[i] + cb * b.sin[i];
        const double d = double(x[i]) - tone - cc;
        s += tone * tone;
        e += d * d;
    }
    *signal = s;
    *residual = e;
}

}  // namespace

int16_t G711MuLawToLinear(uint8_t code)
{
    code = uint8_t(~code);
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0f;
    // The segment's step doubled per exponent, biased by 33 (in 14-bit terms), here scaled by 4.
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return int16_t((code & 0x80) != 0 ? -magnitude : magnitude);
}

int16_t G711ALawToLinear(uint8_t code)
{
    code ^= 0x55;
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0f;
    // Segment 0 is linear; each further one doubles the step (13-bit terms, scaled by 8).
    const int magnitude = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return int16_t((code & 0x80) != 0 ? magnitude : -magnitude);
}

AudioReceiver::AudioReceiver()
{
    int err = 0;
    opus_ = opus_decoder_create(kOpusRate, 1, &err);
    if (err != OPUS_OK) {
        opus_ = nullptr;
    }
}

AudioReceiver::~AudioReceiver()
{
    if (opus_ != nullptr) {
        opus_decoder_destroy(opus_);
    }
}

void AudioReceiver::Attach(MediaReceiver &rx)
{
    rx.OnOtherPacket([this](uint8_t slot, const RtpView &rtp, const uint8_t *plain, size_t len, uint64_t arrivalUs) {
        if (slot == 0) {
            Push(rtp, plain, len, arrivalUs);
        }
    });
}

void AudioReceiver::Check(const RtpView &rtp, uint32_t samples)
{
    if (have_ && rtp.ssrc != ssrc_) {
        ++c_.ssrcChanges;
        have_ = false;
    }
    if (have_) {
        c_.seqGaps += rtp.seq != nextSeq_ ? 1 : 0;
        c_.tsGaps += rtp.ts != nextTs_ ? 1 : 0;
        c_.tsGapSamples += int32_t(rtp.ts - nextTs_);
    }
    have_ = true;
    ssrc_ = rtp.ssrc;
    nextSeq_ = uint16_t(rtp.seq + 1);
    nextTs_ = rtp.ts + samples;
}

void AudioReceiver::Push(const RtpView &rtp, const uint8_t *plain, size_t len, uint64_t arrivalUs)
{
    std::lock_guard<std::mutex> l(mu_);
    ++c_.packets;
    c_.lastPt = rtp.pt;
    c_.firstUs = c_.firstUs == 0 ? arrivalUs : c_.firstUs;
    c_.lastUs = arrivalUs;
    const size_t before = pcm_.size();
    if (rtp.pt == kPtPcmu || rtp.pt == kPtPcma) {
        rate_ = kG711Rate;
        for (size_t i = 0; i < len; ++i) {
            pcm_.push_back(rtp.pt == kPtPcmu ? G711MuLawToLinear(plain[i]) : G711ALawToLinear(plain[i]));
        }
    } else if (rtp.pt == kPtShareOpus && opus_ != nullptr) {
        rate_ = kOpusRate;
        int16_t out[kMaxOpusFrame];
        const int n = opus_decode(opus_, plain, opus_int32(len), out, kMaxOpusFrame, 0);
        if (n < 0) {
            ++c_.decodeErrors;
        } else {
            pcm_.insert(pcm_.end(), out, out + n);
        }
    } else {
        ++c_.unknownPt;
        cv_.notify_all();
        return;
    }
    const uint32_t samples = uint32_t(pcm_.size() - before);
    Check(rtp, samples);
    c_.samples += samples;
    if (pcm_.size() > kMaxKeptSamples) {
        pcm_.resize(before);
    } else {
        arrivals_.emplace_back(before, arrivalUs);
    }
    cv_.notify_all();
}

AudioRxCounters AudioReceiver::Counters()
{
    std::lock_guard<std::mutex> l(mu_);
    return c_;
}

bool AudioReceiver::WaitFor(const std::function<bool(const AudioRxCounters &)> &pred, int timeoutMs)
{
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return pred(c_); });
}

std::vector<int16_t> AudioReceiver::Pcm()
{
    std::lock_guard<std::mutex> l(mu_);
    return pcm_;
}

int AudioReceiver::rate()
{
    std::lock_guard<std::mutex> l(mu_);
    return rate_;
}

uint64_t AudioReceiver::ArrivalOf(size_t sample)
{
    std::lock_guard<std::mutex> l(mu_);
    auto it = std::upper_bound(arrivals_.begin(), arrivals_.end(), sample,
                               [](size_t s, const std::pair<size_t, uint64_t> &a) { return s < a.first; });
    return it == arrivals_.begin() ? 0 : std::prev(it)->second;
}

ToneReport AnalyseTone(const std::vector<int16_t> &pcm, int rate, double nominalHz, double clickRms)
{
    ToneReport r;
    if (rate <= 0 || pcm.empty()) {
        return r;
    }
    // Clicks: a 2.5 ms window's RMS above the threshold; each run of such windows is one click.
    const size_t win = size_t(rate) / 400;
    const double limit = clickRms * 32768.0;
    std::vector<bool> loud(pcm.size() / win + 1, false);
    bool inClick = false;
    for (size_t w = 0; w + 1 < loud.size(); ++w) {
        double e = 0;
        for (size_t i = w * win; i < (w + 1) * win; ++i) {
            e += double(pcm[i]) * pcm[i];
        }
        loud[w] = std::sqrt(e / double(win)) > limit;
        if (loud[w] && !inClick) {
            size_t onset = w * win;
            while (onset < (w + 1) * win && std::abs(int(pcm[onset])) < int(limit)) {
                ++onset;
            }
            r.clickOnsets.push_back(onset);
        }
        inClick = loud[w];
    }
    // Blocks of 200 ms with no loud window within 50 ms of them (a coder spreads a click's noise
    // a little around it); the first block, where a decoder starts, is left out too.
    const size_t block = size_t(rate) / 5;
    const size_t margin = 20;  // windows of 2.5 ms
    std::vector<size_t> starts;
    for (size_t b = 1; (b + 1) * block <= pcm.size(); ++b) {
        bool quiet = true;
        const size_t from = (b * block) / win, to = ((b + 1) * block) / win;
        for (size_t w = from > margin ? from - margin : 0; w <= to + margin && w < loud.size(); ++w) {
            quiet = quiet && !loud[w];
        }
        if (quiet) {
            starts.push_back(b * block);
        }
    }
    r.blocks = starts.size();
    if (starts.empty()) {
        return r;
    }
    // At most 50 blocks (10 s) for the frequency search.
    const size_t step = std::max<size_t>(1, starts.size() / 50);
    Basis basis;
    const auto power = [&](double hz) {
        MakeBasis(block, 2 * kPi * hz / rate, basis);
        double p = 0;
        for (size_t k = 0; k < starts.size(); k += step) {
            p += BlockPower(&pcm[starts[k]], basis);
        }
        return p;
    };
    // Coarse: 0.5 Hz steps within 60 Hz of the nominal tone; fine: golden section.
    double best = nominalHz, bestP = -1;
    for (double hz = nominalHz - 60; hz <= nominalHz + 60; hz += 0.5) {
        const double p = power(hz);
        if (p > bestP) {
            bestP = p;
            best = hz;
        }
    }
    double lo = best - 0.5, hi = best + 0.5;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double p1 = power(x1), p2 = power(x2);
    for (int i = 0; i < 30; ++i) {
        if (p1 < p2) {
            lo = x1;
            x1 = x2;
            p1 = p2;
            x2 = lo + g * (hi - lo);
            p2 = power(x2);
        } else {
            hi = x2;
            x2 = x1;
            p2 = p1;
            x1 = hi - g * (hi - lo);
            p1 = power(x1);
        }
    }
    r.hz = (lo + hi) / 2;
    MakeBasis(block, 2 * kPi * r.hz / rate, basis);
    double signal = 0, residual = 0;
    r.worstBlockSnrDb = 1e9;
    for (size_t s : starts) {
        double bs = 0, be = 0;
        BlockFit(&pcm[s], basis, &bs, &be);
        signal += bs;
        residual += be;
        const double snr = 10 * std::log10((bs + 1e-9) / (be + 1e-9));
        r.worstBlockSnrDb = std::min(r.worstBlockSnrDb, snr);
        r.blockSnrs.emplace_back(s, snr);
        r.blockFits.emplace_back(bs, be);
    }
    r.snrDb = 10 * std::log10((signal + 1e-9) / (residual + 1e-9));
    return r;
}

}  // namespace roompeer

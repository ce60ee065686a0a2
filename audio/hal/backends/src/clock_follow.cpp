#include "clock_follow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyra_audiodev.h"

namespace {

// The fill is read once a frame and jumps by the sink's blocks: smoothed over about 2.5 s of
// 10 ms frames, settled for 2 s (kClockFollowSettleFrames) before the target is taken.
constexpr double kSmoothing = 1.0 / 256.0;
constexpr uint32_t kSettleFrames = kClockFollowSettleFrames;
// A proportional-integral loop on the fill's error, both in sample frames at 48 kHz. The integral
// learns the two clocks' difference and holds it, so the proportional part only moves the fill
// back after a disturbance, gently: 1 ms off asks for 25 ppm more, so the few ms a busy machine
// leaves are made up over a couple of minutes at a pitch change nobody hears, instead of at the
// fastest slip within a meeting's sentence. The loop is critically damped with a natural time of
// about 80 s: clocks 200 ppm apart part by at most about 6 ms before it holds them, well above
// the smoothing's time constant.
constexpr double kNaturalPerFrame = 1.0 / (60.0 * 48000.0);
constexpr double kProportional = 2.0 * kNaturalPerFrame;
constexpr double kIntegral = kNaturalPerFrame * kNaturalPerFrame;
// A reading this far (50 ms at 48 kHz) from the target is a new operating point, not drift: two
// clocks 300 ppm apart take nearly three minutes to part so far. While settling, the readings
// stay as close to the settling time's first one.
constexpr double kResettleFrames = 2400.0;

uint32_t SampleBytes(uint32_t format)
{
    switch (format) {
        case AUDIODEV_SAMPLE_S16:
            return 2;
        case AUDIODEV_SAMPLE_S24:
            return 3;
        case AUDIODEV_SAMPLE_S32:
        case AUDIODEV_SAMPLE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

double Read(uint32_t format, const uint8_t *p)
{
    switch (format) {
        case AUDIODEV_SAMPLE_S16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case AUDIODEV_SAMPLE_S24: {
            int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                             (static_cast<uint32_t>(p[2]) << 16));
            return v >= 0x800000 ? v - 0x1000000 : v;
        }
        case AUDIODEV_SAMPLE_S32: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void Write(uint32_t format, double v, uint8_t *p)
{
    switch (format) {
        case AUDIODEV_SAMPLE_S16: {
            const int16_t s = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
            std::memcpy(p, &s, 2);
            break;
        }
        case AUDIODEV_SAMPLE_S24: {
            const int32_t s = static_cast<int32_t>(std::lround(std::clamp(v, -8388608.0, 8388607.0)));
            p[0] = static_cast<uint8_t>(s & 0xff);
            p[1] = static_cast<uint8_t>((s >> 8) & 0xff);
            p[2] = static_cast<uint8_t>((s >> 16) & 0xff);
            break;
        }
        case AUDIODEV_SAMPLE_S32: {
            const int32_t s = static_cast<int32_t>(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)));
            std::memcpy(p, &s, 4);
            break;
        }
        default: {
            const float s = static_cast<float>(v);
            std::memcpy(p, &s, 4);
            break;
        }
    }
}

// The frame resampled from n to m sample frames, its first and last kept.
void Stretch(uint32_t format, uint32_t channels, uint32_t bytes, const uint8_t *in, uint32_t n, uint8_t *out,
             uint32_t m)
{
    const size_t frame = static_cast<size_t>(bytes) * channels;
    const double step = static_cast<double>(n - 1) / static_cast<double>(m - 1);
    for (uint32_t j = 0; j < m; ++j) {
        const double pos = j * step;
        uint32_t i = static_cast<uint32_t>(pos);
        if (i >= n - 1) {
            i = n - 2;
        }
        const double frac = pos - i;
        for (uint32_t c = 0; c < channels; ++c) {
            const double a = Read(format, in + i * frame + c * bytes);
            const double b = Read(format, in + (i + 1) * frame + c * bytes);
            Write(format, a + (b - a) * frac, out + j * frame + c * bytes);
        }
    }
}

}  // namespace

namespace {

// Forgets the fill and the target; what was learnt of the clocks stays.
void Resettle(ClockFollow *f)
{
    f->measured = false;
    f->seen = 0;
    f->settleFirst = 0;
    f->smoothedFill = 0;
    f->targetFill = 0;
    f->owed = 0;
    f->slips = 0;
}

}  // namespace

void ClockFollowReset(ClockFollow *f)
{
    Resettle(f);
    f->learnt = 0;
}

uint32_t ClockFollowProcess(ClockFollow *f, uint32_t format, uint32_t channels, const void *in, uint32_t frames,
                            int64_t fillFrames, const void **out)
{
    *out = in;
    const uint32_t bytes = SampleBytes(format);
    if (bytes == 0 || channels == 0 || frames < 4 ||
        static_cast<uint64_t>(frames + 1) * channels * bytes > kClockFollowMaxBytes) {
        return frames;
    }
    if (fillFrames < 0) {
        return frames;  // no reading of the fill now: nothing learnt, nothing changed
    }
    f->measured = true;
    if (f->seen >= kSettleFrames && std::abs(static_cast<double>(fillFrames) - f->targetFill) > kResettleFrames) {
        // So far off in one frame is no clock: the server changed the buffer (a recorder came or
        // went, a new latency). Settle again around where it stands now; the clocks are the same.
        Resettle(f);
        f->measured = true;
    }
    if (f->seen < kSettleFrames) {
        // The settling time's plain mean is the target and the smoothing's start: a first reading
        // (the prebuffer, before the sink took anything) would weigh on either for long. The fill
        // must hold still meanwhile: while it climbs (the sink has not started playing what was
        // written) or falls, the settling starts again from the reading now, or the target would
        // sit part of the climb below where the fill comes to rest, and the follower would pull
        // against that for minutes at its fastest slip.
        if (f->seen > 0 && std::abs(static_cast<double>(fillFrames) - f->settleFirst) > kResettleFrames) {
            f->seen = 0;
            f->smoothedFill = 0;
        }
        if (f->seen == 0) {
            f->settleFirst = static_cast<double>(fillFrames);
        }
        // The mean is that of the settling time's second half: the end of a climb the band lets
        // into its start stays out of the target.
        if (f->seen >= kSettleFrames / 2) {
            f->smoothedFill += static_cast<double>(fillFrames);
        }
        if (++f->seen == kSettleFrames) {
            f->smoothedFill /= kSettleFrames - kSettleFrames / 2;
            f->targetFill = f->smoothedFill;
        }
        return frames;
    }
    f->smoothedFill += (static_cast<double>(fillFrames) - f->smoothedFill) * kSmoothing;
    // Below the target the sink runs ahead: samples are owed to it.
    const double error = f->targetFill - f->smoothedFill;
    const double limit = kClockFollowMaxPpm * 1e-6;
    const double wanted = error * kProportional + f->learnt;
    const double ratio = std::clamp(wanted, -limit, limit);
    // The integral stops while the slip is at its bound and the error would push it further, so
    // it does not wind up past what the slips can give.
    if (ratio == wanted || (wanted > limit) != (error > 0)) {
        f->learnt = std::clamp(f->learnt + error * kIntegral * frames, -limit, limit);
    }
    f->owed += ratio * frames;
    uint32_t m = frames;
    if (f->owed >= 1.0) {
        m = frames + 1;
        f->owed -= 1.0;
        ++f->slips;
    } else if (f->owed <= -1.0) {
        m = frames - 1;
        f->owed += 1.0;
        --f->slips;
    } else {
        return frames;
    }
    Stretch(format, channels, bytes, static_cast<const uint8_t *>(in), frames, f->out, m);
    *out = f->out;
    return m;
}

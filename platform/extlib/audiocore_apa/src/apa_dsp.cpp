// Our own DSP entry points: the 4th-order Butterworth high-pass, the scalar multiply, the
// howling detector and the raw 16-bit dumps.
#define APA_D_LIBRARY 1
#include "apa_dsp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "apa_d_api.h"
#include "apa_handles.h"
#include "apa_instance.h"
#include "aud_real_fft.h"

#define APA_EXPORT extern "C" __attribute__((visibility("default")))

namespace apa {

// Bilinear design; w is the cutoff in radians per sample. Every coefficient is divided by a0
// because Biquad::Step has no a0 term. b0 + b1 + b2 is zero, so a constant offset is removed
// entirely.
Biquad HighPassSection(double fc, double q, double rate)
{
    double w = 2.0 * M_PI * fc / rate;
    double alpha = std::sin(w) / (2.0 * q);
    double c = std::cos(w);
    double a0 = 1.0 + alpha;
    Biquad s;
    s.b0 = (1.0 + c) / 2.0 / a0;
    s.b1 = -(1.0 + c) / a0;
    s.b2 = s.b0;
    s.a1 = -2.0 * c / a0;
    s.a2 = (1.0 - alpha) / a0;
    return s;
}

// The gain at f is boost / cut. Boost scales only the numerator and cut only the denominator, so
// +6 dB (v about 1.995) and -6 dB at the same f and q undo each other exactly.
Biquad PeakingSection(double f, double gainDb, double q, double rate)
{
    Biquad s;
    // At 0 dB the default section (b0 = 1, the rest 0) passes samples through unchanged.
    if (gainDb == 0.0) {
        return s;
    }
    double k = std::tan(M_PI * f / rate);
    double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
    double boost = gainDb > 0 ? v : 1.0;
    double cut = gainDb > 0 ? 1.0 : v;
    double d = 1 + cut * k / q + k * k;
    s.b0 = (1 + boost * k / q + k * k) / d;
    s.b1 = 2 * (k * k - 1) / d;
    s.b2 = (1 - boost * k / q + k * k) / d;
    s.a1 = s.b1;
    s.a2 = (1 - cut * k / q + k * k) / d;
    return s;
}

namespace {

constexpr uint32_t kHowlFft = 512;
// Must equal the length of the peaks_ and levels_ arrays in the class, since pos_ wraps at this
// value.
constexpr uint32_t kHowlHistory = 16;
constexpr uint32_t kHowlNeeded = 8;
constexpr double kHowlPeakDb = 12.0;
constexpr uint32_t kPeakHalfWidth = 2;
// Share of the frame's energy that a narrow peak holds.
constexpr double kNarrowShare = 0.95;
// A held peak moves by at most this many bins from frame to frame.
constexpr uint32_t kPeakDrift = 2;

}  // namespace

void HowlDetector::Reset()
{
    peaks_.fill(0);
    levels_.fill(0.0f);
    pos_ = 0;
    lastPeak_ = 0;
}

// Samples beyond 512 are ignored and a shorter frame is zero-padded: ProcessFrame's 384 leave 128
// zeros. The window spans the m real samples, while level is summed before windowing.
bool HowlDetector::Frame(const float *x, uint32_t n)
{
    in_.assign(kHowlFft, 0.0f);
    bins_.assign(kHowlFft + 2, 0.0f);
    uint32_t m = std::min(n, kHowlFft);
    double level = 0;
    for (uint32_t i = 0; i < m; ++i) {
        double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (m - 1));
        in_[i] = static_cast<float>(x[i] * w);
        level += static_cast<double>(x[i]) * x[i];
    }
    AudRealFft(in_.data(), bins_.data(), static_cast<int32_t>(kHowlFft));
    const uint32_t bins = kHowlFft / 2 + 1;
    std::vector<double> mag(bins);
    double total = 0;
    for (uint32_t k = 0; k < bins; ++k) {
        mag[k] = static_cast<double>(bins_[2 * k]) * bins_[2 * k] + static_cast<double>(bins_[2 * k + 1]) * bins_[2 * k + 1];
        total += mag[k];
    }
    // The search skips bin 0, so a constant offset cannot win and lastPeak_ == 0 can stand for "no
    // earlier frame".
    uint32_t peak = static_cast<uint32_t>(std::max_element(mag.begin() + 1, mag.end()) - mag.begin());
    // nth_element reorders its input, so it works on a copy; mag is still read by bin below.
    std::vector<double> sorted(mag);
    std::nth_element(sorted.begin(), sorted.begin() + bins / 2, sorted.end());
    double median = sorted[bins / 2];
    double around = 0;
    for (uint32_t k = peak > kPeakHalfWidth ? peak - kPeakHalfWidth : 0; k <= std::min(bins - 1, peak + kPeakHalfWidth); ++k) {
        around += mag[k];
    }
    // Both bounds are written as sums because a subtraction could wrap below zero in unsigned
    // arithmetic. After a peak at bin 40, bins 38 to 42 count as held.
    bool held = lastPeak_ != 0 && peak + kPeakDrift >= lastPeak_ && peak <= lastPeak_ + kPeakDrift;
    lastPeak_ = peak;
    // mag holds power, so 12 dB is a factor of about 15.8 over the median. The level test needs a
    // mean square above 1000, an RMS of roughly 32 in 16-bit scale, which keeps near-silence out.
    bool narrow = held && level > 1e3 * m && mag[peak] >= median * std::pow(10.0, kHowlPeakDb / 10.0) &&
                  around >= kNarrowShare * total;
    // The 1e-9 keeps the logarithm finite on digital silence, which then reads -90 dB.
    float levelDb = static_cast<float>(10.0 * std::log10(level / m + 1e-9));
    peaks_[pos_] = narrow ? 1 : 0;
    levels_[pos_] = levelDb;
    // After this step pos_ points at the oldest entry, which the half-by-half comparison below
    // relies on.
    pos_ = (pos_ + 1) % kHowlHistory;
    uint32_t count = 0;
    for (uint8_t p : peaks_) {
        count += p;
    }
    // Rising: the newer half of the history louder than the older half.
    double older = 0;
    double newer = 0;
    // Slots not yet written since a reset count as 0 dB. The first frame is never held, so the
    // ninth is the earliest that can be flagged; then seven of the older eight slots are still
    // zero.
    for (uint32_t k = 0; k < kHowlHistory; ++k) {
        (k < kHowlHistory / 2 ? older : newer) += levels_[(pos_ + k) % kHowlHistory];
    }
    return count >= kHowlNeeded && narrow && newer > older;
}

namespace {

// The high-pass: two Butterworth sections at 100 Hz (Q 0.5412 and 1.3066), 24 dB per octave.
struct HighPass {
    // The Q values are 1 / (2 cos 22.5°) and 1 / (2 cos 67.5°), the pole pairs of a 4th-order
    // Butterworth; changing one alone spoils the flat passband.
    Biquad s1 = HighPassSection(100.0, 0.54119610, 48000.0);
    Biquad s2 = HighPassSection(100.0, 1.30656296, 48000.0);
};

Handles<HighPass> &HpTable()
{
    static Handles<HighPass> t;
    return t;
}

// Dumps: raw 16-bit files under the directory given, created 0600 and never through a link.
std::mutex g_dumpMu;
// Empty means dumping is off. This and the map below are guarded by g_dumpMu.
std::string g_dumpDir;
std::map<std::string, int> g_dumpFiles;

// Takes no lock itself: the caller must already hold g_dumpMu, which is not recursive.
void CloseDumps()
{
    for (auto &f : g_dumpFiles) {
        ::close(f.second);
    }
    g_dumpFiles.clear();
}

}  // namespace
}  // namespace apa

APA_EXPORT uint32_t HpCreate(uint32_t mode)
{
    (void)mode;
    return apa::HpTable().Add(std::make_unique<apa::HighPass>());
}

// Filter memory stays in the handle between calls, so a stream may be cut into blocks of varying
// size, but each channel needs its own handle. Input and output may be the same buffer.
APA_EXPORT int32_t HpProc(uint32_t handle, const float *input, float *output, uint32_t count)
{
    auto hp = apa::HpTable().Get(handle);
    if (!hp || input == nullptr || output == nullptr) {
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        output[i] = static_cast<float>(hp->s2.Step(hp->s1.Step(input[i])));
    }
    return 0;
}

APA_EXPORT void HpDel(uint32_t handle)
{
    apa::HpTable().Remove(handle);
}

APA_EXPORT void ApaFloatMulA(float *dst, float factor, const float *src, uint32_t count)
{
    if (dst == nullptr || src == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        dst[i] = src[i] * factor;
    }
}

// Reopening the current directory keeps its files open; a different one closes them first. Null
// acts like an empty string and turns dumping off.
APA_EXPORT void ApaComDebugLogOpen(const char *rootDir)
{
    std::lock_guard<std::mutex> lock(apa::g_dumpMu);
    std::string dir = rootDir == nullptr ? std::string() : std::string(rootDir);
    if (dir != apa::g_dumpDir) {
        apa::CloseDumps();
        apa::g_dumpDir = dir;
    }
}

APA_EXPORT void ApaComDebugLogClose(void)
{
    std::lock_guard<std::mutex> lock(apa::g_dumpMu);
    apa::CloseDumps();
    apa::g_dumpDir.clear();
}

APA_EXPORT uint32_t ApaComDebugLogValid(void)
{
    std::lock_guard<std::mutex> lock(apa::g_dumpMu);
    return apa::g_dumpDir.empty() ? 0u : 1u;
}

APA_EXPORT void ApaComDebugLogInt16Ap(const int16_t *samples, uint32_t count, const char *format, va_list *args)
{
    if (samples == nullptr || format == nullptr || args == nullptr) {
        return;
    }
    char name[256];
    va_list ap;
    // Formatting consumes a va_list, so a copy is used and the caller's list stays usable.
    va_copy(ap, *args);
    // A result of 256 or more means the name was cut short; it is refused, as two long names could
    // otherwise end up in one file.
    int n = std::vsnprintf(name, sizeof(name), format, ap);
    va_end(ap);
    // A plain file name only: nothing may climb out of the dump directory.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(name) || std::strchr(name, '/') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        apa::Log(1, "dump name refused");
        return;
    }
    std::lock_guard<std::mutex> lock(apa::g_dumpMu);
    if (apa::g_dumpDir.empty()) {
        return;
    }
    auto it = apa::g_dumpFiles.find(name);
    if (it == apa::g_dumpFiles.end()) {
        std::string path = apa::g_dumpDir + "/" + name;
        // O_APPEND makes a dump that is closed and later reopened continue after its earlier
        // samples.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A failed open is not stored, so the next dump under this name tries again.
        if (fd < 0) {
            apa::Log(1, "dump %s cannot be opened", name);
            return;
        }
        it = apa::g_dumpFiles.emplace(name, fd).first;
    }
    ssize_t w = ::write(it->second, samples, static_cast<size_t>(count) * sizeof(int16_t));
    (void)w;
}

// The echo path's watch (see apa_path_watch.h): log-energy envelopes in two rings, their
// normalised cross-correlation over the lags every eighth frame, and the canceller's echo
// removal as the ratio of smoothed energies over frames in which the far end speaks.
#include "apa_path_watch.h"

#include <algorithm>
#include <cmath>

namespace apa {
namespace {

constexpr double kFarActive = 100.0 * 100.0 * 384;  // far end above -50 dBFS over the frame
constexpr double kSmooth = 1.0 / 32;                // about 250 ms of active frames
constexpr uint32_t kEvery = 8;                      // frames between two estimates
constexpr double kConfident = 0.5;                  // correlation the held lag is believed at
constexpr double kMoveConfident = 0.7;              // correlation the far end is moved on (double
                                                    // talk reaches 0.55 at a wrong lag)
constexpr double kHeldDb = 20.0;                    // the canceller holds the echo ...
constexpr uint32_t kHeldEstimates = 3;              // ... for this many estimates in a row (a
                                                    // pause of the far end lifts a lost one for one)
constexpr double kLostDb = 6.0;                     // it no longer removes it
constexpr int32_t kMoved = 3;                       // frames (24 ms) the lag must have moved
constexpr uint32_t kLostEstimates = 3;              // estimates in a row (about 200 ms)
constexpr uint32_t kHoldOffFrames = 250;            // 2 s for the new start to converge
constexpr uint32_t kNeverHeldFrames = 375;          // 3 s of far-end speech without holding
constexpr int32_t kBeyondReach = 20;                // frames (160 ms): a delay no canceller here starts on
constexpr int32_t kMargin = 8;                      // frames (64 ms) of the lag left to the canceller

float Db(double e)
{
    return static_cast<float>(10.0 * std::log10(e + 1.0));
}

}  // namespace

void PathWatch::Reset()
{
    *this = PathWatch{};
}

void PathWatch::Estimate(int32_t *lag, double *rho) const
{
    // The newest frame sits at the end of both rings. The far end's sums over each lag's window
    // come from running sums; only the cross term is summed per lag.
    constexpr uint32_t kRing = kWindow + kLags;
    std::array<double, kRing + 1> sum{};
    std::array<double, kRing + 1> sq{};
    for (uint32_t i = 0; i < kRing; ++i) {
        sum[i + 1] = sum[i] + farEnv_[i];
        sq[i + 1] = sq[i] + static_cast<double>(farEnv_[i]) * farEnv_[i];
    }
    double mm = 0;
    double m2 = 0;
    for (float v : micEnv_) {
        mm += v;
        m2 += static_cast<double>(v) * v;
    }
    const double n = kWindow;
    const double mv = m2 - mm * mm / n;
    *lag = -1;
    *rho = 0;
    for (uint32_t l = 0; l < kLags; ++l) {
        // The far-end frame l frames before each microphone frame.
        const uint32_t from = kLags - l;
        const float *f = farEnv_.data() + from;
        const double fs = sum[from + kWindow] - sum[from];
        const double fv = (sq[from + kWindow] - sq[from]) - fs * fs / n;
        double dot = 0;
        for (uint32_t i = 0; i < kWindow; ++i) {
            dot += static_cast<double>(f[i]) * micEnv_[i];
        }
        const double c = dot - fs * mm / n;
        const double r = (fv > 0 && mv > 0) ? c / std::sqrt(fv * mv) : 0.0;
        if (r > *rho) {
            *rho = r;
            *lag = static_cast<int32_t>(l);
        }
    }
}

bool PathWatch::Frame(double far, double mic, double out)
{
    std::rotate(farEnv_.begin(), farEnv_.begin() + 1, farEnv_.end());
    farEnv_.back() = Db(far);
    std::rotate(micEnv_.begin(), micEnv_.begin() + 1, micEnv_.end());
    micEnv_.back() = Db(mic);
    frames_ += 1;
    if (far > kFarActive) {
        activeSinceStart_ += 1;
        farSmooth_ += kSmooth * (far - farSmooth_);
        micSmooth_ += kSmooth * (mic - micSmooth_);
        outSmooth_ += kSmooth * (out - outSmooth_);
    }
    if (holdOff_ > 0) {
        holdOff_ -= 1;
        return false;
    }
    if (frames_ < kWindow + kLags || frames_ % kEvery != 0 || farSmooth_ <= 0) {
        return false;
    }
    const double erleDb = 10.0 * std::log10((micSmooth_ + 1.0) / (outSmooth_ + 1.0));
    int32_t lag = -1;
    double rho = 0;
    Estimate(&lag, &rho);
    if (rho < kConfident) {
        lostRuns_ = 0;
        heldRuns_ = 0;
        return false;
    }
    if (erleDb >= kHeldDb) {
        heldRuns_ += 1;
        if (heldRuns_ >= kHeldEstimates) {
            heldLag_ = lag;
        }
        lostRuns_ = 0;
        return false;
    }
    heldRuns_ = 0;
    const bool moved = heldLag_ >= 0 ? std::abs(lag - heldLag_) >= kMoved
                                     : (activeSinceStart_ >= kNeverHeldFrames && lag - static_cast<int32_t>(delay_) >= kBeyondReach);
    lostRuns_ = (erleDb < kLostDb && moved && rho >= kMoveConfident) ? lostRuns_ + 1 : 0;
    if (lostRuns_ < kLostEstimates) {
        return false;
    }
    const uint32_t delay = static_cast<uint32_t>(std::max(0, lag - kMargin));
    lostRuns_ = 0;
    if (delay == delay_) {
        return false;
    }
    // Started afresh: the envelopes stay, the canceller's account of the echo does not.
    delay_ = delay;
    activeSinceStart_ = 0;
    heldLag_ = -1;
    micSmooth_ = 0;
    outSmooth_ = 0;
    farSmooth_ = 0;
    holdOff_ = kHoldOffFrames;
    return true;
}

}  // namespace apa

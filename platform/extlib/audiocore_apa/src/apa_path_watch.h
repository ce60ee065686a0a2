// The echo path's watch, for a canceller that does not follow a jump of the bulk delay by itself
// (webrtc's): the lag at which the microphone's frame-energy envelope follows the far end's, and
// how much of the echo the canceller removes. A canceller that held the echo (20 dB for 200 ms)
// and stops removing it while the envelope lag has moved away from where it held it has lost a
// bulk delay that jumped (a PC's sound server re-buffering, a device change); one that never
// held it within 3 s of far-end speech, 160 ms or more behind, has a bulk delay beyond its
// reach. webrtc's delay correction trusts a new delay only once its estimate is as good as the
// best it ever saw, which on speech takes it many seconds, and it cannot shift its far end by
// more than it holds: the instance delays the far end itself by the watched lag, less a margin,
// and starts the canceller afresh on the short path that is left. Double talk does not move the
// lag (near-end speech does not follow the far end) and so never moves the far end.
#ifndef APA_PATH_WATCH_H
#define APA_PATH_WATCH_H

#include <array>
#include <cstdint>

namespace apa {

class PathWatch {
public:
    static constexpr uint32_t kLags = 64;     // lags 0 .. 63 frames (8 ms each: up to 504 ms)
    static constexpr uint32_t kWindow = 250;  // the envelopes compared over 2 s

    // Energies of one 8 ms frame: the far end as it arrived, the microphone before the canceller
    // and its output. True when the far end's delay (Delay()) has changed and the canceller
    // should start afresh.
    bool Frame(double far, double mic, double out);
    // Frames the far end is delayed by before the canceller.
    uint32_t Delay() const { return delay_; }
    void Reset();

    // The lag the canceller last held the echo at, in frames; -1 before it ever did.
    int32_t HeldLag() const { return heldLag_; }

private:
    void Estimate(int32_t *lag, double *rho) const;

    std::array<float, kWindow + kLags> farEnv_{};
    std::array<float, kWindow> micEnv_{};
    uint32_t frames_ = 0;
    double farSmooth_ = 0;
    double micSmooth_ = 0;
    double outSmooth_ = 0;
    int32_t heldLag_ = -1;
    uint32_t lostRuns_ = 0;
    uint32_t heldRuns_ = 0;
    uint32_t holdOff_ = 0;
    uint32_t activeSinceStart_ = 0;
    uint32_t delay_ = 0;
};

}  // namespace apa

#endif

// Seeded packet-loss models for the video tests: the same seed gives the same drop list on every
// machine. Deterministic patterns (every single loss, every pair, bursts) are tables in the tests.
#ifndef VIDEO_MASTER_TESTS_LOSS_MODEL_H
#define VIDEO_MASTER_TESTS_LOSS_MODEL_H

#include <cstdint>
#include <random>

namespace vyratest {

// A draw in [0, 1) from the top 53 bits, the same on every platform.
inline double UnitInterval(std::mt19937_64 &rng) { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); }

// Independent loss with probability p.
class Bernoulli {
public:
    Bernoulli(uint64_t seed, double p) : rng_(seed), p_(p) {}
    bool Drop() { return Uniform() < p_; }

private:
    double Uniform() { return UnitInterval(rng_); }
    std::mt19937_64 rng_;
    double p_;
};

// Two states, loss in the bad state only, chosen for an average loss and a mean burst length:
// leaving the bad state has probability 1 / burst, entering it loss / (burst (1 - loss)).
class GilbertElliott {
public:
    GilbertElliott(uint64_t seed, double avgLoss, double meanBurst)
        : rng_(seed), toGood_(1.0 / meanBurst), toBad_(avgLoss / (meanBurst * (1.0 - avgLoss)))
    {
    }
    bool Drop()
    {
        const double u = Uniform();
        bad_ = bad_ ? u >= toGood_ : u < toBad_;
        return bad_;
    }

private:
    double Uniform() { return UnitInterval(rng_); }
    std::mt19937_64 rng_;
    double toGood_;
    double toBad_;
    bool bad_ = false;
};

} // namespace vyratest

#endif

// The desktop encoder's rate control: one QP per picture from a model of how many bits the last
// pictures of each kind took at their step, steered by a leaky bucket drained at the target rate.
#ifndef DESKENC_RATE_CONTROL_H
#define DESKENC_RATE_CONTROL_H

#include <cstdint>

namespace deskenc {

// The steps never go below this one: finer steps add nothing a viewer sees.
constexpr int kMinCodedQp = 4;

class RateControl {
public:
    void Open(uint32_t bitRate, double frameRate, int pictureSamples, int minQp, int maxQp);
    void SetRates(uint32_t bitRate, double frameRate);
    // The QP of the next picture.
    int NextQp(bool idr) const;
    // A coarser QP for a picture that took far more than its share at `qp`, or 0 to keep it.
    int RecodeQp(bool idr, int qp, uint64_t bits) const;
    // A finer QP for the first IDR picture when it took far less than its share at `qp` (the first
    // guess knows only the picture's size) or for a coarse P picture that did while the bucket has
    // room, or 0 to keep it.
    int FinerQp(bool idr, int qp, uint64_t bits) const;
    // What the picture took; `everywhere`: a P picture that changed nearly everywhere and whose
    // blocks were not found again as they were (a camera's).
    void Coded(bool idr, int qp, uint64_t bits, bool everywhere = false);
    // The coarsest QP P pictures are coded at for now.
    int Ceiling() const { return m_ceiling != 0 ? m_ceiling : m_maxQp; }
    // The bucket's fill in bits (what was coded beyond the target rate's share so far).
    double Fullness() const { return m_fullness; }

private:
    double Target(bool idr) const;
    double PerPicture() const { return static_cast<double>(m_bitRate) / m_frameRate; }
    uint32_t m_bitRate = 0;
    double m_frameRate = 30.0;
    int m_minQp = 0, m_maxQp = 51;
    double m_fullness = 0.0;
    // Bits times the quantiser step of the last pictures, of IDR and of P pictures; 0: none yet.
    double m_intraComplexity = 0.0, m_interComplexity = 0.0;
    int m_lastQp = 26;
    bool m_haveInter = false;
    int m_startQp = 26;
    // The last second's camera-like P pictures coded finer than the coarsest step: their most
    // bits (0: none); the ceiling they taught (0: none) and the pictures coded under it.
    static constexpr int kKept = 32;
    uint64_t m_finerBits[kKept] = {};
    int m_finerNext = 0;
    int m_ceiling = 0, m_ceilingAge = 0;
};

// The quantiser step of a QP (doubling every 6).
double QpStep(int qp);

} // namespace deskenc

#endif

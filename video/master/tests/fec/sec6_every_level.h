// The vector levels a test runs the field's row operations at, on one machine.
#ifndef VIDEO_MASTER_TESTS_FEC_SEC6_EVERY_LEVEL_H
#define VIDEO_MASTER_TESTS_FEC_SEC6_EVERY_LEVEL_H

#include <vector>

#include "sec6/cauchy_rs.h"

namespace sec6 {

// Every vector level this processor has, the plain loops first; the level in use is restored
// when the list is done with.
class EveryLevel {
public:
    EveryLevel() : before_(GfSimdLevel())
    {
        for (GfSimd l : {GfSimd::kScalar, GfSimd::kAvx2, GfSimd::kAvx512, GfSimd::kAvx512Gfni}) {
            if (GfSimdUse(l) == l) {
                levels_.push_back(l);
            }
        }
        GfSimdUse(before_);
    }
    ~EveryLevel() { GfSimdUse(before_); }
    const std::vector<GfSimd> &levels() const { return levels_; }

private:
    GfSimd before_;
    std::vector<GfSimd> levels_;
};

} // namespace sec6

#endif

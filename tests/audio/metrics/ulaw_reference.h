// The ITU's reference mu-law compressor (its software tools library), as it defines the coding of
// one 16-bit sample: the 14-bit magnitude (a negative sample's ones' complement) biased by 33, its
// segment from the highest bit set, the four bits below it inverted. spandsp's and libavcodec's
// coders take the plain negation instead and put seven negative segment edges one level off.
#ifndef ULAW_REFERENCE_H
#define ULAW_REFERENCE_H

#include <stdint.h>

namespace audio_metrics {

inline uint8_t ReferenceUlaw(int16_t lin)
{
    int absno = lin < 0 ? ((~lin) >> 2) + 33 : (lin >> 2) + 33;
    if (absno > 0x1FFF) {
        absno = 0x1FFF;
    }
    int i = absno >> 6;
    int segno = 1;
    while (i != 0) {
        segno++;
        i >>= 1;
    }
    const int high = 0x0008 - segno;
    const int low = 0x000F - ((absno >> segno) & 0x000F);
    int out = (high << 4) | low;
    if (lin >= 0) {
        out |= 0x0080;
    }
    return static_cast<uint8_t>(out);
}

}  // namespace audio_metrics

#endif

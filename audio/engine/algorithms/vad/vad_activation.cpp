// The network's activations: tanh from a 201-entry table of tanh(0.04 i) with a third-order
// correction, saturated at |x| >= 8; the sigmoid through the same tanh.
#include <cmath>

#include "vad_internal.h"

namespace {

struct TanhTable {
    float value[kVadTanhTable];
    TanhTable()
    {
        for (int i = 0; i < kVadTanhTable; ++i) {
            value[i] = static_cast<float>(std::tanh(0.04 * i));
        }
    }
};

const TanhTable &Table()
{
    static const TanhTable table;
    return table;
}

} // namespace

float VadTanhTableEntry(int index)
{
    return Table().value[index];
}

float VadTanh(float x)
{
    if (!(x < 8.0f)) {
        return 1.0f; // a NaN lands here too
    }
    if (x <= -8.0f) {
        return -1.0f;
    }
    const float a = std::fabs(x);
    const float scaled = 25.0f * a;
    const int i = static_cast<int>(std::floor(scaled + 0.5f));
    const float t = a - 0.04f * static_cast<float>(i);
    const float y = Table().value[i];
    const float r = y + t * (1.0f - y * y) * (1.0f - y * t);
    return x < 0.0f ? -r : r;
}

float VadSigmoid(float x)
{
    return 0.5f + 0.5f * VadTanh(0.5f * x);
}

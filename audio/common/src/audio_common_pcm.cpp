// Sample arithmetic on 16-bit and 32-bit PCM, Q13 gains and G.711 decoding.
#include "vyra_audio_common.h"

#include <climits>
#include <cmath>

namespace {

// Processes sample arrays element by element, computing in a wider or unsigned type and then
// narrowing. Sat16 and Sat32 clamp the result, while the wrapping variants keep just the low bits,
// so choosing a function also chooses its overflow behaviour. Integer gains are fractions of 8192,
// so 4096 halves a sample. The sum and gain loops use their pointers as given: callers pass arrays
// of at least count samples.
int16_t Sat16(int64_t v)
{
    if (v > INT16_MAX) {
        return INT16_MAX;
    }
    if (v < INT16_MIN) {
        return INT16_MIN;
    }
    return static_cast<int16_t>(v);
}

// A gain figure that does not fit 32 bits saturates instead of overflowing.
int32_t Sat32(double v)
{
    // The negated test also sends NaN here; it would fail a plain comparison and reach the cast
    // below, which is undefined for it.
    if (!(v < 2147483647.0)) {
        return INT32_MAX;
    }
    if (v < -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" void AudSum(int16_t *out, const int16_t *a, const int16_t *b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        out[i] = Sat16(static_cast<int32_t>(a[i]) + b[i]);
    }
}

extern "C" void AudSum16(int16_t *out, const int16_t *a, const int16_t *b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // Keeps the low 16 bits: 30000 + 10000 becomes -25536, where AudSum gives 32767.
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(a[i]) + static_cast<uint16_t>(b[i]));
    }
}

extern "C" void AudSum32(int32_t *out, const int32_t *a, const int32_t *b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // Added as unsigned because signed overflow would be undefined.
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(a[i]) + static_cast<uint32_t>(b[i]));
    }
}

extern "C" void AudDigitGain(int16_t *samples, int32_t count, int32_t gain)
{
    if (gain == AUDIO_GAIN_UNITY) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Division rounds toward zero, unlike a right shift: -3 at gain 4096 becomes -1, not -2.
        samples[i] = Sat16(static_cast<int64_t>(gain) * samples[i] / AUDIO_GAIN_UNITY);
    }
}

extern "C" void AudDigitGain32(int32_t *samples, int32_t count, int32_t gain)
{
    if (gain == AUDIO_GAIN_UNITY) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int64_t v = static_cast<int64_t>(gain) * samples[i] / AUDIO_GAIN_UNITY;
        // Only the low 32 bits stay: 1073741824 at gain 16384 doubles to 2147483648 and is stored
        // as -2147483648.
        samples[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    }
}

extern "C" void AudDigitGain32Val(int32_t *samples, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // A float holds 24 significant bits, so large samples lose low bits: 16777217 becomes
        // 33554432, not 33554434.
        samples[i] = Sat32(static_cast<double>(static_cast<float>(samples[i]) * 2.0f));
    }
}

extern "C" int32_t AudIclipi(int32_t value, int32_t limit)
{
    // Widened before negation, since the lowest 32-bit limit has no positive counterpart in 32
    // bits.
    const int64_t low = -static_cast<int64_t>(limit) - 1;
    int64_t v = value;
    if (v > limit) {
        v = limit;
    } else if (v < low) {
        v = low;
    }
    // Narrowing follows the clip, so a limit above 32767 can still wrap: 40000 let through returns
    // as -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}

extern "C" int32_t AudioGetGainValQ13(float dB)
{
    // For example, 6 dB is a factor of about 1.9953, which gives 16345.
    return Sat32(std::pow(10.0, static_cast<double>(dB) / 20.0) * AUDIO_GAIN_UNITY);
}

extern "C" int32_t AudioGetGainVal(float dB)
{
    // Truncation leaves whole factors only: 6 dB gives 1 and negative levels give 0.
    return Sat32(std::pow(10.0, static_cast<double>(dB) / 20.0));
}

extern "C" int16_t AudG711ULawToPcm(uint8_t code)
{
    const uint32_t u = static_cast<uint8_t>(~code);
    int32_t t = static_cast<int32_t>(((u & 0x0Fu) << 3) + 0x84u);
    t <<= (u & 0x70u) >> 4;
    return static_cast<int16_t>((u & 0x80u) != 0u ? (0x84 - t) : (t - 0x84));
}

extern "C" int16_t AudG711ALawToPcm(uint8_t code)
{
    const uint32_t a = code ^ 0x55u;
    int32_t t = static_cast<int32_t>((a & 0x0Fu) << 4);
    const uint32_t seg = (a & 0x70u) >> 4;
    if (seg == 0u) {
        t += 8;
    } else {
        // Segments above 0 carry an implied leading 0x100, and the 8 centres the value in its step
        // of 16. Code 0xAA becomes 0xFF, so (240 + 264) << 6 gives 32256.
        t = (t + 0x108) << (seg - 1u);
    }
    return static_cast<int16_t>((a & 0x80u) != 0u ? t : -t);
}

extern "C" void AudConvertG711WavToPCM(const uint8_t *bytes, int32_t count, int32_t aLaw, int16_t *out)
{
    if (bytes == nullptr || out == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        out[i] = aLaw != 0 ? AudG711ALawToPcm(bytes[i]) : AudG711ULawToPcm(bytes[i]);
    }
}

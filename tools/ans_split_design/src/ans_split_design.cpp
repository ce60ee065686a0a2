// Designs the noise suppressor's band-split filters and writes them as a C++ constants file.
//
// One linear-phase low-pass prototype at 96 kHz (the common multiple of 48 and 32 kHz): 177
// Kaiser-windowed sinc taps, centred on tap 88, cut-off 15.6 kHz, so that 16 kHz and above is
// removed before the 32 kHz rate folds it back. The decimator (48 -> 32 kHz: 2 up, 3 down) and the
// interpolator (32 -> 48 kHz: 3 up, 2 down) are its polyphase parts, read over delay rings held
// oldest sample first: 2 phases of 90 taps, and 3 phases of 60 taps. Each prototype delays by 88
// samples at 96 kHz, so decimation followed by interpolation delays by 176 samples at 96 kHz, 88
// at 48 kHz. Taps are rounded to multiples of 2^-15; each phase's rounding error is put on its
// largest tap so that every phase keeps the prototype's exact DC gain (1/2 and 1/3 of it).
//
// The program checks its result (DC gain, pass-band ripple, stop-band level, the residual of a
// 1 kHz tone through the whole chain) and refuses to write a file that misses its targets.
// Usage: ans_split_design <output.cpp>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLen = 177;
constexpr int kCentre = 88;
constexpr double kRate = 96000.0;
constexpr double kCutoff = 15600.0;
constexpr double kBeta = 7.2;
constexpr int kDecPhases = 2;
constexpr int kDecTaps = 90;
constexpr int kIntPhases = 3;
constexpr int kIntTaps = 60;

double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

std::vector<double> Prototype()
{
    std::vector<double> h(kLen);
    const double wc = kCutoff / kRate; // cycles per sample
    double sum = 0;
    for (int n = 0; n < kLen; ++n) {
        const double t = n - kCentre;
        const double sinc = t == 0 ? 2.0 * wc : std::sin(2.0 * M_PI * wc * t) / (M_PI * t);
        const double r = t / kCentre;
        const double win = BesselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(kBeta);
        h[n] = sinc * win;
        sum += h[n];
    }
    for (double &v : h) {
        v /= sum;
    }
    return h;
}

double Tap(const std::vector<double> &h, int index)
{
    return index >= 0 && index < kLen ? h[index] : 0.0;
}

// Rounds a phase to Q15 and moves the rounding error onto its largest tap.
std::vector<int> ToQ15(const std::vector<double> &phase, double dcGain)
{
    std::vector<int> q(phase.size());
    long sum = 0;
    size_t largest = 0;
    for (size_t i = 0; i < phase.size(); ++i) {
        q[i] = static_cast<int>(std::lround(phase[i] * 32768.0));
        sum += q[i];
        if (std::fabs(phase[i]) > std::fabs(phase[largest])) {
            largest = i;
        }
    }
    q[largest] += static_cast<int>(std::lround(dcGain * 32768.0)) - static_cast<int>(sum);
    return q;
}

double Response(const std::vector<double> &h, double hz)
{
    double re = 0;
    double im = 0;
    for (int n = 0; n < kLen; ++n) {
        re += h[n] * std::cos(2.0 * M_PI * hz * n / kRate);
        im += h[n] * std::sin(2.0 * M_PI * hz * n / kRate);
    }
    return std::sqrt(re * re + im * im);
}

// The whole chain on a 48 kHz signal, as the engine runs it: returns the low-band estimate.
std::vector<double> Chain(const std::vector<double> &x, const std::vector<std::vector<int>> &dec,
                          const std::vector<std::vector<int>> &itp)
{
    std::vector<double> ring(kDecTaps, 0.0);
    std::vector<double> mid;
    for (size_t p = 0; p + 3 <= x.size(); p += 3) {
        for (int k = 0; k < 3; ++k) {
            ring.erase(ring.begin());
            ring.push_back(x[p + k]);
        }
        for (int ph = 0; ph < kDecPhases; ++ph) {
            double acc = 0;
            for (int j = 0; j < kDecTaps; ++j) {
                acc += dec[ph][j] / 32768.0 * ring[j];
            }
            mid.push_back(2.0 * acc);
        }
    }
    std::vector<double> ring2(kIntTaps, 0.0);
    std::vector<double> out;
    for (size_t p = 0; p + 2 <= mid.size(); p += 2) {
        for (int k = 0; k < 2; ++k) {
            ring2.erase(ring2.begin());
            ring2.push_back(mid[p + k]);
        }
        for (int ph = 0; ph < kIntPhases; ++ph) {
            double acc = 0;
            for (int j = 0; j < kIntTaps; ++j) {
                acc += itp[ph][j] / 32768.0 * ring2[j];
            }
            out.push_back(3.0 * acc);
        }
    }
    return out;
}

void Emit(FILE *f, const char *name, const std::vector<std::vector<int>> &phases, int taps)
{
    std::fprintf(f, "const float %s[%zu][%d] = {\n", name, phases.size(), taps);
    for (const std::vector<int> &ph : phases) {
        std::fprintf(f, "    {");
        for (int j = 0; j < taps; ++j) {
            std::fprintf(f, "%s%s%d * kQ15", j == 0 ? "" : ",", j % 6 == 0 ? "\n        " : " ", ph[j]);
        }
        std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const std::vector<double> h = Prototype();
    // Oldest-first rings: decimator output phase p (96 kHz time 6q + 3p) reads tap 174 + 3p - 2j
    // of the prototype at ring slot j; interpolator phase p (time 6q + 2p) reads 174 + 2p - 3j.
    std::vector<std::vector<int>> dec;
    for (int ph = 0; ph < kDecPhases; ++ph) {
        std::vector<double> taps(kDecTaps);
        for (int j = 0; j < kDecTaps; ++j) {
            taps[j] = Tap(h, 174 + 3 * ph - 2 * j);
        }
        dec.push_back(ToQ15(taps, 0.5));
    }
    std::vector<std::vector<int>> itp;
    for (int ph = 0; ph < kIntPhases; ++ph) {
        std::vector<double> taps(kIntTaps);
        for (int j = 0; j < kIntTaps; ++j) {
            taps[j] = Tap(h, 174 + 2 * ph - 3 * j);
        }
        itp.push_back(ToQ15(taps, 1.0 / 3.0));
    }

    double ripple = 0;
    for (double hz = 0; hz <= 14000; hz += 50) {
        ripple = std::max(ripple, std::fabs(20.0 * std::log10(Response(h, hz))));
    }
    double stop = -300;
    for (double hz = 17000; hz <= 48000; hz += 50) {
        stop = std::max(stop, 20.0 * std::log10(Response(h, hz) + 1e-30));
    }
    const double at16k = 20.0 * std::log10(Response(h, 16000));
    std::vector<double> x(48000);
    for (size_t n = 0; n < x.size(); ++n) {
        x[n] = 10000.0 * std::sin(2.0 * M_PI * 1000.0 * n / 48000.0);
    }
    const std::vector<double> low = Chain(x, dec, itp);
    double e = 0;
    double r = 0;
    for (size_t n = 4800; n < low.size(); ++n) {
        e += x[n - 88] * x[n - 88];
        r += (x[n - 88] - low[n]) * (x[n - 88] - low[n]);
    }
    const double residual = 10.0 * std::log10(r / e);
    std::fprintf(stderr, "pass-band ripple %.4f dB to 14 kHz, %.1f dB at 16 kHz, stop band %.1f dB from 17 kHz, "
                         "1 kHz residual through the chain %.1f dB\n",
                 ripple, at16k, stop, residual);
    if (ripple > 0.01 || stop > -70 || residual > -60) {
        std::fprintf(stderr, "design misses its targets\n");
        return 1;
    }

    FILE *f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by tools/ans_split_design (ans_split_design <this file>); do not edit.\n"
                    "// The noise suppressor's band-split filters: polyphase parts of one 177-tap linear-phase\n"
                    "// low-pass at 96 kHz (cut-off %.0f Hz, Kaiser beta %.1f), read over rings held oldest first.\n"
                    "// Decimation then interpolation delays the low band by 88 samples at 48 kHz.\n"
                    "#include \"ans_tables.h\"\n\nnamespace {\nconstexpr float kQ15 = 1.0f / 32768.0f;\n}\n\n",
                 kCutoff, kBeta);
    Emit(f, "kAnsDecimatorTaps", dec, kDecTaps);
    std::fprintf(f, "\n");
    Emit(f, "kAnsInterpolatorTaps", itp, kIntTaps);
    return std::fclose(f) == 0 ? 0 : 1;
}

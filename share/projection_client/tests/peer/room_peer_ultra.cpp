// The peer's ultrasonic code signal, written from the signal's description alone: bits, tones,
// windows, filter and levels are computed here, the check bytes by libfec.
#include "room_peer_ultra.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>

extern "C" {
#include <fec.h>
}

// Turns an eight-character code into one period of 16-bit sound above 20 kHz and keeps a WAV file
// of it playing. UltraPeriod asks UltraBits for 84 bits, spends two of them on each data tone, and
// shapes sync and data apart, each through Normalise, HighPass and ToPcm, before they lie back to
// back in one buffer. UltraPlayer runs paplay from its own thread; Start, Stop and Run share stop_
// and child_, and the mutex makes the check of stop_ and the spawn one step.
extern char **environ;

namespace roompeer {
namespace {

constexpr int kSyncTone = 2000;
constexpr int kSyncGap = 3940;
constexpr int kSyncSamples = 2 * kSyncTone + kSyncGap;  // 7 940
constexpr int kSymbols = 11;
constexpr int kSymbolSamples = 3000;
constexpr double kPi = 3.14159265358979323846;

// Letters map to 0-25 and digits to 26-35, so each value fits the six bits UltraBits takes from
// it: 'A' is 000000, '9' is 35 or 100011. Lower case gives -1 and makes the whole code invalid.
int CharValue(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= '0' && c <= '9') {
        return 26 + (c - '0');
    }
    return -1;
}

// The window is 0 at i = 0 and at i = n - 1, so a tone starts and ends without a step; n must be
// above 1.
double Hann(int i, int n)
{
    return 0.5 - 0.5 * std::cos(2.0 * kPi * i / (n - 1));
}

// A fourth-order Butterworth high-pass at 20 kHz for 48 kHz: two second-order sections from the
// analogue prototype's pole pairs through the bilinear transform with the corner pre-warped.
class HighPass {
public:
    HighPass()
    {
        const double k = std::tan(kPi * 20000.0 / kUltraRate);
        for (int s = 0; s < 2; ++s) {
            // Pole pair at angle theta of the analogue low-pass prototype: s^2 + 2 sin(theta) s + 1.
            const double q = 2.0 * std::sin(kPi * (2 * s + 1) / 8.0);
            // High-pass section s^2 / (s^2 + q s + 1) with s = (1/k)(z - 1)/(z + 1), scaled by k^2.
            const double a0 = 1.0 + q * k + k * k;
            Section &c = sec_[s];
            // Dividing by a0 makes the leading denominator coefficient 1, which is why Run needs
            // no a0. The b values add up to 0, so a constant input settles to silence.
            c.b0 = 1.0 / a0;
            c.b1 = -2.0 / a0;
            c.b2 = 1.0 / a0;
            c.a1 = 2.0 * (k * k - 1.0) / a0;
            c.a2 = (1.0 - q * k + k * k) / a0;
        }
    }
    // Filters the block in place from a zero state.
    void Run(std::vector<double> &x) const
    {
        for (const Section &c : sec_) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (double &v : x) {
                const double y = c.b0 * v + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = y;
                v = y;
            }
        }
    }

private:
    struct Section {
        double b0, b1, b2, a1, a2;
    };
    Section sec_[2];
};

void Normalise(std::vector<double> &x)
{
    double peak = 0;
    for (double v : x) {
        peak = std::max(peak, std::fabs(v));
    }
    if (peak > 1e-8) {
        for (double &v : x) {
            v /= peak;
        }
    }
}

void ToPcm(const std::vector<double> &x, double level, int16_t *out)
{
    for (size_t i = 0; i < x.size(); ++i) {
        const double v = std::trunc(x[i] * level * 32767.0);
        // The clamp comes before the cast because converting a double outside the int16_t range is
        // undefined; out must have room for x.size() samples.
        out[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
}

void PutLe(std::string &s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
    }
}

}  // namespace

std::vector<uint8_t> UltraBits(const std::string &code)
{
    if (code.size() != 8) {
        return {};
    }
    std::vector<uint8_t> bits;
    for (char c : code) {
        const int v = CharValue(c);
        if (v < 0) {
            return {};
        }
        for (int b = 5; b >= 0; --b) {
            bits.push_back(static_cast<uint8_t>((v >> b) & 1));
        }
    }
    const auto parity = [&](int from, int to) {
        uint8_t p = 0;
        for (int i = from; i <= to; ++i) {
            p ^= bits[static_cast<size_t>(i)];
        }
        return p;
    };
    // Even parity over all 48 character bits and over each 16-bit third; the order of the pushes
    // is part of the message the check bytes cover.
    const uint8_t all = parity(0, 47), p0 = parity(0, 15), p1 = parity(16, 31), p2 = parity(32, 47);
    bits.push_back(all);
    bits.push_back(p0);
    bits.push_back(p1);
    bits.push_back(p2);
    // The 52 bits as 13 upper-case hexadecimal digit characters: the Reed-Solomon message.
    unsigned char block[17];
    for (int d = 0; d < 13; ++d) {
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 1) | bits[static_cast<size_t>(4 * d + i)];
        }
        block[d] = static_cast<unsigned char>("0123456789ABCDEF"[v]);
    }
    // 8-bit symbols with 4 check symbols; a full block has 255 symbols, so 238 are declared as
    // padding and 13 message plus 4 check bytes remain.
    void *rs = init_rs_char(8, 0x11d, 0, 1, 4, 255 - 17);
    if (rs == nullptr) {
        return {};
    }
    encode_rs_char(rs, block, block + 13);
    free_rs_char(rs);
    for (int k = 13; k < 17; ++k) {
        for (int b = 7; b >= 0; --b) {
            bits.push_back(static_cast<uint8_t>((block[k] >> b) & 1));
        }
    }
    return bits;
}

std::vector<int16_t> UltraPeriod(const std::string &code, double level)
{
    const std::vector<uint8_t> bits = UltraBits(code);
    if (bits.size() != 84) {
        return {};
    }
    std::vector<int16_t> out(kUltraPeriodSamples);
    const HighPass hp;

    std::vector<double> sync(kSyncSamples, 0.0);
    for (int i = 0; i < kSyncTone; ++i) {
        const double a = Hann(i, kSyncTone) * std::cos(2.0 * kPi * 20000.0 * i / kUltraRate);
        sync[static_cast<size_t>(i)] = a;
        // The second tone is the first one mirrored in time: sample 0 also lands at 7939 and
        // sample 1999 at 5940, with the gap of zeros between.
        sync[static_cast<size_t>(kSyncSamples - 1 - i)] = a;
    }
    Normalise(sync);
    hp.Run(sync);
    ToPcm(sync, level, out.data());

    std::vector<double> data(static_cast<size_t>(kSymbols * kSymbolSamples), 0.0);
    for (int t = 0; t < kSymbols; ++t) {
        for (int u = 0; u < 4; ++u) {
            const int slot = 4 * t + u;
            if (slot >= 42) {
                continue;  // the last symbol's two upper bands carry nothing and stay silent
            }
            const int value = 2 * bits[static_cast<size_t>(2 * slot)] + bits[static_cast<size_t>(2 * slot + 1)];
            // Each band u has four tones 137.5 Hz apart, picked by two bits, high bit first. Bits
            // 1,0 in band 1 give value 2 and 20200 + 137.5 * 6 = 21025 Hz.
            const double f = 20200.0 + 137.5 * (4 * u + value);
            for (int j = 0; j < kSymbolSamples; ++j) {
                data[static_cast<size_t>(t * kSymbolSamples + j)] +=
                    Hann(j, kSymbolSamples) * std::cos(2.0 * kPi * f * j / kUltraRate);
            }
        }
    }
    Normalise(data);
    hp.Run(data);
    ToPcm(data, level, out.data() + kSyncSamples);
    return out;
}

bool WriteUltraWav(const std::string &path, const std::vector<int16_t> &samples)
{
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string h = "RIFF";
    PutLe(h, 36 + bytes, 4);
    h += "WAVEfmt ";
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, 1, 2);  // mono
    PutLe(h, kUltraRate, 4);
    PutLe(h, kUltraRate * 2, 4);
    PutLe(h, 2, 2);
    PutLe(h, 16, 2);
    h += "data";
    PutLe(h, bytes, 4);
    std::ofstream f(path, std::ios::binary);
    f.write(h.data(), static_cast<std::streamsize>(h.size()));
    f.write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(bytes));
    return static_cast<bool>(f);
}

bool UltraPlayer::Start(const std::string &sink, const std::string &wav)
{
    // An earlier thread must be joined first, since assigning to a joinable std::thread terminates
    // the program; only then may stop_ be cleared. The result is true even when paplay later fails
    // to start.
    Stop();
    stop_.store(false);
    thread_ = std::thread(&UltraPlayer::Run, this, sink, wav);
    return true;
}

void UltraPlayer::Stop()
{
    // The flag is set before the lock is taken: Run either sees it before spawning, or has already
    // stored the pid to be killed. The lock is released before the join, because Run needs it to
    // clear child_.
    stop_.store(true);
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (child_ > 0) {
            ::kill(child_, SIGTERM);
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void UltraPlayer::Run(std::string sink, std::string wav)
{
    const std::string device = "--device=" + sink;
    while (!stop_.load()) {
        std::vector<char *> argv = {const_cast<char *>("paplay"), const_cast<char *>(device.c_str()),
                                    const_cast<char *>(wav.c_str()), nullptr};
        pid_t pid = 0;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // The flag is tested again under the lock, so no child can start after Stop has looked
            // for one to kill.
            if (stop_.load() || posix_spawnp(&pid, "paplay", nullptr, nullptr, argv.data(), environ) != 0) {
                return;
            }
            child_ = pid;
        }
        int status = 0;
        // Waits without the lock, so Stop can signal the child meanwhile; an interrupted wait is
        // repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard<std::mutex> lock(mu_);
            child_ = 0;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return;  // ended by Stop, or paplay cannot play here
        }
        plays_.fetch_add(1);
    }
}

}  // namespace roompeer

// The room device's ultrasonic announcement of its projection code, made by the peer itself: the
// eight characters with their parity bits and Reed-Solomon check bytes (libfec) as tones in four
// bands above 20 kHz behind two sync chirps, one period of 40 940 samples at 48 kHz that the
// device repeats without a gap. And a player that keeps the period sounding into a sink of a
// sound server with the server's own tool (paplay), as the device's loudspeaker would.
#ifndef ROOM_PEER_ULTRA_H
#define ROOM_PEER_ULTRA_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roompeer {

constexpr int kUltraRate = 48000;
constexpr int kUltraPeriodSamples = 40940;

// One period of the code's announcement, its peak at level (of full scale); empty when the code is
// not eight characters of A-Z and 0-9.
std::vector<int16_t> UltraPeriod(const std::string &code, double level);

// The 84 bits the period carries (characters, parity, check bytes), 0/1 each; empty as above.
std::vector<uint8_t> UltraBits(const std::string &code);

// A 16-bit mono 48 kHz WAV file holding the samples; false when it cannot be written.
bool WriteUltraWav(const std::string &path, const std::vector<int16_t> &samples);

// Plays a WAV file into a sink of the sound server PULSE_SERVER names, again and again until
// Stop (or its end), with paplay: one child at a time, ended by its pid.
class UltraPlayer {
public:
    UltraPlayer() = default;
    ~UltraPlayer() { Stop(); }
    UltraPlayer(const UltraPlayer &) = delete;
    UltraPlayer &operator=(const UltraPlayer &) = delete;

    bool Start(const std::string &sink, const std::string &wav);
    void Stop();
    // Times paplay has finished the file so far.
    int Plays() const { return plays_.load(); }

private:
    void Run(std::string sink, std::string wav);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> plays_{0};
    std::mutex mu_;
    pid_t child_ = 0;
};

}  // namespace roompeer

#endif  // ROOM_PEER_ULTRA_H

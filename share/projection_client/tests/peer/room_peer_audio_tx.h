// The room device's microphone as BYOM audio: a steady tone made by the peer, encoded with the
// peer's own encoder (libopus through libavcodec) in 20 ms frames and sent in real time as RTP
// under the BYOM audio multiplex id (the audio slot with the flag bit), each payload sealed with
// the peer's own air protection. None of it uses the client's own codec, RTP or crypto code.
#ifndef PROJECTION_ROOM_PEER_AUDIO_TX_H
#define PROJECTION_ROOM_PEER_AUDIO_TX_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "room_peer_tx.h"

namespace roompeer {

// A sine of one frequency at 48 kHz, 16-bit mono, its phase carried across calls.
class ToneSource {
public:
    ToneSource(double hz, double amplitude) : hz_(hz), amplitude_(amplitude) {}
    void Fill(int16_t *samples, size_t n);

private:
    double hz_;
    double amplitude_;  // of full scale, 0..1
    uint64_t at_ = 0;   // samples made so far
};

// The BYOM audio multiplex id's flag and slot: what a sender of the device's microphone uses.
constexpr uint8_t kByomAudioSlot = 0;
constexpr uint8_t kByomAudioPt = 116;

class AudioToneStreamer {
public:
    struct Options {
        // Where to and under which keys; audioSlot, audioPt and audioFlag are set to the BYOM
        // audio's unless changed after.
        MediaSender::Options sender;
        double hz = 440.0;
        double amplitude = 0.5;
        int bitrate = 64000;
    };
    explicit AudioToneStreamer(Options o);
    ~AudioToneStreamer();
    AudioToneStreamer(const AudioToneStreamer &) = delete;
    AudioToneStreamer &operator=(const AudioToneStreamer &) = delete;

    // The encoder and the socket; false when either is missing.
    bool Start();
    // Sends frames on a thread of its own, each when its 20 ms have passed since the first.
    void RunInRealTime();
    void Stop();
    // One frame encoded and sent (for a caller that paces itself); false on a failure.
    bool Step();
    uint64_t FramesSent() const { return frames_.load(); }
    MediaSender &sender() { return *sender_; }

private:
    Options o_;
    std::unique_ptr<MediaSender> sender_;
    std::unique_ptr<OpusEncoder> encoder_;
    ToneSource tone_;
    std::vector<int16_t> frame_;
    uint32_t ts_ = 0;
    std::atomic<uint64_t> frames_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_AUDIO_TX_H

// The room device's microphone as BYOM audio: a steady tone made by the peer, encoded with the
// peer's own encoder (libopus through libavcodec) in 20 ms frames and sent in real time as RTP
// under the BYOM audio multiplex id (the audio slot with the flag bit), each payload sealed with
// the peer's own air protection. None of it uses the client's own codec, RTP or crypto code.
#ifndef PROJECTION_ROOM_PEER_AUDIO_TX_H
#define PROJECTION_ROOM_PEER_AUDIO_TX_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // Sends frames on a thread of its own, each when its 20 ms have passed since the first. The
    // thread takes real-time priority where it may (SCHED_RR 5, the sound tools'): a device's
    // microphone keeps its own clock on its own hardware, which a busy PC never holds off.
    void RunInRealTime();
    void Stop();
    // One frame encoded and sent (for a caller that paces itself); false on a failure.
    bool Step();
    uint64_t FramesSent() const { return frames_.load(); }
    // How late the real-time sender sent its frames: those sent more than a frame's time after
    // their time, the latest of all and which frame that was (frames count from the first, 20 ms
    // each). What the client received late because the sender was late is the test's, not the
    // client's.
    struct Lateness {
        uint64_t frames = 0;       // frames sent in real time
        uint64_t lateFrames = 0;   // of them, sent more than a frame's time late
        int64_t worstUs = 0;       // the latest send after its time
        uint64_t worstFrame = 0;   // the frame sent that late
        bool realTime = false;     // the thread got its real-time priority
    };
    Lateness SendLateness() const;
    // When the real-time sender's first frame was due, in microseconds of the monotonic clock
    // (0 before it ran): frame n, of RTP timestamp n times the frame's samples, was due n frames
    // later. A trace of the receiver's, on the same clock, measures each packet's way from there.
    int64_t FirstFrameDueUs() const { return firstDueUs_.load(); }
    uint32_t FrameSamples() const { return uint32_t(frame_.size()); }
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
    std::atomic<int64_t> firstDueUs_{0};
    std::thread thread_;
    mutable std::mutex latenessMu_;
    Lateness lateness_;
};

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_AUDIO_TX_H

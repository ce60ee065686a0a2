// The room device's microphone tone as BYOM audio RTP.
#include "room_peer_audio_tx.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cmath>

namespace roompeer {

void ToneSource::Fill(int16_t *samples, size_t n)
{
    constexpr double kRate = 48000.0;
    constexpr double kTwoPi = 6.283185307179586;
    // at_ moves with i and outlives the call, so the next frame continues the wave where this one
    // ended. At 440 Hz, sample 150 is 1.375 cycles in, which leaves a phase of 0.375.
    for (size_t i = 0; i < n; ++i, ++at_) {
        // The phase from the sample count, not summed step by step: no drift over a long run.
        const double phase = std::fmod(double(at_) * hz_ / kRate, 1.0);
        // The amplitude must stay within 0..1, or the rounded value no longer fits 16 bits.
        samples[i] = int16_t(std::lround(amplitude_ * 32767.0 * std::sin(kTwoPi * phase)));
    }
}

namespace {

// Works on its own copy and overrides whatever slot, type and flag the caller had set.
MediaSender::Options ByomAudio(MediaSender::Options o)
{
    o.audioSlot = kByomAudioSlot;
    o.audioPt = kByomAudioPt;
    o.audioFlag = true;
    return o;
}

}  // namespace

AudioToneStreamer::AudioToneStreamer(Options o)
    : o_(o), sender_(new MediaSender(ByomAudio(o.sender))), tone_(o.hz, o.amplitude)
{
}

AudioToneStreamer::~AudioToneStreamer()
{
    Stop();
}

bool AudioToneStreamer::Start()
{
    // The encoder decides the frame length, so it comes first: Step fills frame_ and RunInRealTime
    // derives its period from that size.
    encoder_.reset(new OpusEncoder(o_.bitrate));
    if (!encoder_->ok() || encoder_->frameSamples() <= 0) {
        return false;
    }
    frame_.assign(size_t(encoder_->frameSamples()), 0);
    return sender_->Start();
}

bool AudioToneStreamer::Step()
{
    if (!encoder_ || !encoder_->ok()) {
        return false;
    }
    tone_.Fill(frame_.data(), frame_.size());
    std::vector<Buf> packets;
    if (!encoder_->Encode(frame_.data(), packets)) {
        return false;
    }
    // One Encode call may yield no packet or several. The timestamp and the count move only after
    // a successful send, so with 960-sample frames the packets carry 0, 960, 1920.
    for (const Buf &p : packets) {
        if (!sender_->SendAudio(p, ts_, frames_.load() == 0)) {
            return false;
        }
        ts_ += uint32_t(frame_.size());
        frames_.fetch_add(1);
    }
    return true;
}

void AudioToneStreamer::RunInRealTime()
{
    // Cleared before the thread exists, so a Stop that follows is not lost. An earlier run must
    // have been joined first, since assigning over a joinable std::thread terminates the process.
    stop_.store(false);
    {
        std::lock_guard<std::mutex> g(latenessMu_);
        lateness_ = Lateness{};
    }
    thread_ = std::thread([this] {
        sched_param param{};
        param.sched_priority = 5;
        const bool realTime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
        {
            std::lock_guard<std::mutex> g(latenessMu_);
            lateness_.realTime = realTime;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point first = Clock::now();
        firstDueUs_.store(std::chrono::duration_cast<std::chrono::microseconds>(first.time_since_epoch()).count());
        // 960 samples give 20000 us.
        const auto period = std::chrono::microseconds(int64_t(frame_.size()) * 1000000 / 48000);
        for (uint64_t n = 0; !stop_.load(); ++n) {
            // A late frame is sent at once: the device's microphone keeps its own clock.
            const Clock::time_point due = first + period * int64_t(n);
            std::this_thread::sleep_until(due);
            // Taken before Step, so a frame's own encoding and sending do not count towards its
            // lateness.
            const int64_t lateUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - due).count();
            if (!Step()) {
                break;
            }
            std::lock_guard<std::mutex> g(latenessMu_);
            ++lateness_.frames;
            if (lateUs > period.count()) {
                ++lateness_.lateFrames;
            }
            if (lateUs > lateness_.worstUs) {
                lateness_.worstUs = lateUs;
                lateness_.worstFrame = n;
            }
        }
    });
}

AudioToneStreamer::Lateness AudioToneStreamer::SendLateness() const
{
    std::lock_guard<std::mutex> g(latenessMu_);
    return lateness_;
}

void AudioToneStreamer::Stop()
{
    // The thread sees the flag only between frames, so the join can last about a period. The
    // sender stops after it, when no Step of that thread can still be using it.
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (sender_) {
        sender_->Stop();
    }
}

}  // namespace roompeer
